#include "processor/TarvonixLoopsProcessor.h"
#include "library/Utf8Text.h"

#include "engine/TrackSettings.h"
#include "library/ImportFilters.h"
#include "library/LibraryLimits.h"
#include "library/MidiFileReading.h"
#include "processor/PatternAction.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int baseOctaveNote = 36; // slice 0 sits on a C counted in octaves from here
constexpr int maxNudge = 63;
constexpr double nudgeUnitsPerStep = 128.0;

using tvl::utf8;

// The C at or below the lowest note, so that a drum map starting on C1 or D1
// lands its first notes on the first slices.
int baseNoteFor (const std::vector<tvl::MidiNote>& notes)
{
    int lowest = 127;

    for (const auto& note : notes)
        lowest = std::min (lowest, note.note);

    return lowest >= baseOctaveNote ? baseOctaveNote + 12 * ((lowest - baseOctaveNote) / 12) : lowest;
}

// The notes in start order onto sixteenth steps; the first note on a step wins.
tvl::Pattern patternFromNotes (const std::vector<tvl::MidiNote>& notes, int sliceCount)
{
    tvl::Pattern pattern;
    const int base = baseNoteFor (notes);

    for (const auto& note : notes)
    {
        const double position = note.startBeat * 4.0;
        const double rounded = std::floor (position + 0.5);

        // Tested before the conversion: a far-off start must not overflow an int.
        if (! (rounded >= 0.0 && rounded < (double) tvl::maxSteps))
            continue;

        const int step = (int) rounded;

        if (step >= 16)
            pattern.length = tvl::maxSteps;

        auto& target = pattern.steps[(size_t) step];

        if (target.on)
            continue;

        const int slice = ((note.note - base) % sliceCount + sliceCount) % sliceCount;
        const long nudge = std::lround ((position - rounded) * nudgeUnitsPerStep);

        target.on = true;
        target.slice = slice;
        target.velocity = std::clamp (note.velocity * 100 / 110, 1, 127);
        target.nudge = (int) std::clamp (nudge, (long) -maxNudge, (long) maxNudge);
    }

    return pattern;
}

juce::String oversizedMidiText()
{
    const auto megabytes = juce::String ((int) (tvl::maxMidiFileBytes / (1024 * 1024)));
    return utf8 ("Arquivo MIDI grande demais (máximo ") + megabytes + " MB): ";
}

void addImported (juce::StringArray& list, const juce::File& file)
{
    list.addIfNotAlreadyThere (file.getFullPathName());
}

} // namespace

void TarvonixLoopsProcessor::applyNotesToSlices (int track, const juce::File& file,
                                                 const std::vector<tvl::MidiNote>& notes, int sliceCount)
{
    const int slot = std::clamp (engine.activeSlot[track].load(), 0, tvl::numSlots - 1);
    applyPatternWithUndo (track, slot, patternFromNotes (notes, sliceCount), PatternUndoName::midi());

    // Steps mode, or a track playing the whole loop would not let the new pattern be heard.
    trackMode[track].store ((int) tvl::TrackMode::Steps);
    tracks[(size_t) track].status = utf8 ("MIDI aplicado às fatias: ") + file.getFileName();
    sendChangeMessage();
}

void TarvonixLoopsProcessor::makeMidiClip (int track, const juce::File& file, std::vector<tvl::MidiNote> notes,
                                           double lengthBeats)
{
    auto& record = tracks[(size_t) track];

    // A load still running for the track is dropped when it finishes.
    supersedeLoad (track);

    record.type = TrackRecord::typeMidi;
    record.ref = file.getFullPathName();
    record.name = file.getFileNameWithoutExtension();
    record.category = "midi";
    record.midiNotes = notes;
    record.midiBeats = lengthBeats;
    record.loading = false;
    record.status = {};
    record.loopBpm = 0.0;
    record.loopBeats = lengthBeats;
    record.sliceCount = 0;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes = std::move (notes);
    loop->midiLengthBeats = lengthBeats;
    loop->lengthBeats = lengthBeats;
    loop->name = record.name.toStdString();
    engine.setTrackLoop (track, std::move (loop));

    addImported (importedFiles, file);

    // The slot patterns were written for the loop that is gone.
    undoManager.clearUndoHistory();
    sendChangeMessage();
}

void TarvonixLoopsProcessor::importMidi (int track, const juce::File& file, bool asSynth)
{
    auto& record = tracks[(size_t) track];

    // The reader keeps the whole file and every event in memory, on the message
    // thread: a huge file would stall the editor.
    if (file.getSize() > tvl::maxMidiFileBytes)
    {
        record.status = oversizedMidiText() + file.getFileName();
        sendChangeMessage();
        return;
    }

    std::vector<tvl::MidiNote> notes;
    double lengthBeats = 4.0;
    juce::String error;

    if (! tvl::readMidiFile (file, notes, lengthBeats, error))
    {
        record.status = error;
        sendChangeMessage();
        return;
    }

    const auto loop = slicedAudioLoop (track);

    if (! asSynth && loop != nullptr)
        applyNotesToSlices (track, file, notes, (int) loop->sliceStarts.size());
    else
        makeMidiClip (track, file, std::move (notes), lengthBeats);
}

void TarvonixLoopsProcessor::importAudio (int track, const juce::File& file)
{
    TrackRecord fresh;
    fresh.type = TrackRecord::typeFile;
    fresh.ref = file.getFullPathName();
    fresh.name = file.getFileNameWithoutExtension();
    fresh.category = "user";

    addImported (importedFiles, file);

    // The loader decodes the file; until it is done the old loop plays on, and a
    // file that does not load gives the track its old source back.
    loadSource (track, std::move (fresh));
}

void TarvonixLoopsProcessor::importFile (int track, const juce::File& file, bool asSynth)
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    if (track < 0 || track >= tvl::numTracks)
        return;

    if (tvl::isMidiFile (file))
    {
        importMidi (track, file, asSynth);
    }
    else if (tvl::isAudioFile (file))
    {
        importAudio (track, file);
    }
    else
    {
        tracks[(size_t) track].status = utf8 ("Formato não suportado: ") + file.getFileExtension();
        sendChangeMessage();
    }
}

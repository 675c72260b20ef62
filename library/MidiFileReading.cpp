#include "library/MidiFileReading.h"

#include "library/LibraryLimits.h"
#include "library/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr double beatsPerBar = 4.0;
constexpr double secondsPerBeat = 0.5; // SMPTE files are read at 120 BPM
constexpr double unmatchedLengthBeats = 0.25;
constexpr double minimumLengthBeats = 0.05;
constexpr double minClipBeats = 4.0;
constexpr double maxClipBeats = 256.0;

// JUCE reads the whole file and keeps every event, so the size is bounded first.
bool readWithinBounds (const juce::File& file, juce::MidiFile& midi)
{
    if (! isRegularFile (file))
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() > maxMidiFileBytes)
        return false;

    return midi.readFrom (in);
}
} // namespace

bool readMidiFile (const juce::File& file, std::vector<MidiNote>& notes, double& lengthBeats, juce::String& error)
{
    const auto invalid = [&error]
    {
        error = juce::String::fromUTF8 ("MIDI inválido");
        return false;
    };

    juce::MidiFile midi;

    if (! readWithinBounds (file, midi))
        return invalid();

    const int timeFormat = midi.getTimeFormat();
    double beatsPerTick = 1.0 / secondsPerBeat;

    if (timeFormat > 0)
        beatsPerTick = 1.0 / timeFormat;
    else
        midi.convertTimestampTicksToSeconds(); // timestamps become seconds; a format of 0 leaves ticks

    std::vector<MidiNote> result;
    double maxEnd = 0.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence track (*midi.getTrack (t));
        track.updateMatchedPairs();

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto* event = track.getEventPointer (i);

            if (! event->message.isNoteOn())
                continue;

            const double start = event->message.getTimeStamp() * beatsPerTick;
            double end = event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() * beatsPerTick
                                                         : start + unmatchedLengthBeats;

            // An SMPTE format of 0 ticks per frame divides by zero in the conversion.
            if (! std::isfinite (start) || ! std::isfinite (end))
                return invalid();

            if (end <= start)
                end = start + minimumLengthBeats;

            result.push_back ({ start, end - start, event->message.getNoteNumber(), event->message.getVelocity() });
            maxEnd = std::max (maxEnd, end);

            if (static_cast<int> (result.size()) > maxMidiNotes)
                break;
        }
    }

    if (result.empty())
    {
        error = juce::String::fromUTF8 ("O arquivo MIDI não tem notas");
        return false;
    }

    std::sort (result.begin(), result.end(),
               [] (const MidiNote& a, const MidiNote& b) { return a.startBeat < b.startBeat; });

    const double firstBar = std::floor (result.front().startBeat / beatsPerBar);
    const double shift = firstBar * beatsPerBar;

    for (auto& note : result)
        note.startBeat -= shift;

    // The small offset keeps a note that ends exactly on a bar line from adding a bar.
    const double length = std::ceil ((maxEnd - shift - 0.000001) / beatsPerBar) * beatsPerBar;

    notes = std::move (result);
    lengthBeats = juce::jlimit (minClipBeats, maxClipBeats, length);
    return true;
}
} // namespace tvl

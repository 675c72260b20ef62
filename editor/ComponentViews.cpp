/*
 * Joins the editor's views to the processor in both directions. The "Of" functions gather a
 * track's state into plain values for a view to show, and the wire functions install callbacks
 * that send the view's actions back. Those callbacks hold the processor by reference, so it has to
 * outlive the views they are installed in. Functions that read a track record take the song lock
 * first and keep it until their result is built.
 */
#include "editor/ComponentViews.h"

#include "engine/TrackSettings.h"
#include "processor/PatternAction.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/StepDefaults.h"
#include "ui/StepMenu.h"

#include <algorithm>
#include <mutex>

namespace
{
bool isTrack (int track)
{
    return track >= 0 && track < tvl::numTracks;
}

bool inLoopMode (const TarvonixLoopsProcessor& processor, int track)
{
    return processor.trackModeOf (track) == (int) tvl::TrackMode::Loop;
}

// Gives the undo text for a grid edit. The continued case leaves the switch and returns the empty
// name.
juce::String undoNameOf (StepGrid::UndoStep step)
{
    switch (step)
    {
        case StepGrid::UndoStep::step:
            return PatternUndoName::step();
        case StepGrid::UndoStep::velocity:
            return PatternUndoName::velocity();
        case StepGrid::UndoStep::slice:
            return PatternUndoName::slice();
        case StepGrid::UndoStep::continued:
            break;
    }

    // A nameless edit joins the open transaction.
    return {};
}

// Reads the slot afresh: the song may have moved on while the menu was open.
void applyStepMenuChoice (TarvonixLoopsProcessor& processor, int track, int slot, int step, int choice)
{
    if (! isTrack (track) || slot < 0 || slot >= tvl::numSlots)
        return;

    // This is a local copy, so the menu choice changes nothing in the engine until
    // applyPatternWithUndo gets it. A choice for which applyStepMenuResult returns false leaves
    // both the pattern and the undo history alone.
    auto current = processor.getEngine().getPattern (track, slot);
    const auto held = processor.getEngine().trackLoop[track];

    if (applyStepMenuResult (current, step, choice, defaultSliceForStep (held.get(), step)))
        processor.applyPatternWithUndo (track, slot, current, PatternUndoName::step());
}
} // namespace

LibraryContents libraryContentsOf (const TarvonixLoopsProcessor& processor)
{
    // The lock is a named local, so it lasts until both values are in the result, and the file
    // list and preview key belong to the same moment.
    const auto lock = processor.lockSong();
    return { processor.getImportedFiles(), processor.getPreviewKey() };
}

WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track)
{
    // An out-of-range track gets an empty answer here, before it could index the engine's arrays
    // or the records.
    if (! isTrack (track))
        return { track, nullptr, false, {} };

    const auto lock = processor.lockSong();
    const auto& record = processor.trackRecord (track);
    return { track, processor.getEngine().trackLoop[track], record.loading, record.status };
}

StepGridTrack stepGridTrackOf (const TarvonixLoopsProcessor& processor, int track)
{
    StepGridTrack shown;
    shown.track = track;

    if (! isTrack (track))
        return shown;

    const auto lock = processor.lockSong();
    const auto& engine = processor.getEngine();
    // The clamped slot is stored first and then used to fetch the pattern, so the snapshot's slot
    // number and pattern belong together even if the active slot changes meanwhile.
    shown.slot = std::clamp ((int) engine.activeSlot[track].load(), 0, tvl::numSlots - 1);
    shown.pattern = engine.getPattern (track, shown.slot);
    shown.loop = engine.trackLoop[track];
    // The slice count is taken from slicedAudioLoop, not from the loop stored just above. The
    // pointer it returns lives until the end of this statement, long enough for the count.
    shown.slices = playableSliceCount (processor.slicedAudioLoop (track).get());
    shown.loopMode = inLoopMode (processor, track);
    return shown;
}

SongOrder songOrderOf (const TarvonixLoopsProcessor& processor, int track)
{
    SongOrder shown;
    shown.track = track;
    shown.slots = processor.getChain (track);
    shown.songMode = processor.getEngine().songMode.load();

    // For an out-of-range track activeSlot keeps the default that SongOrder gives it.
    if (isTrack (track))
        shown.activeSlot = std::clamp ((int) processor.getEngine().activeSlot[track].load(), 0, tvl::numSlots - 1);

    return shown;
}

// The first match wins: a status text hides everything else, then comes the drop hint for an empty
// track, then the MIDI line, then the audio line. A MIDI loop of 16 beats reads "MIDI · 4 comp. ·
// sintetizador", counting four beats to a bar. An audio loop with 16 slices in step mode ends in "
// · 16 fatias · passos", and with no slices that middle part is dropped.
juce::String laneInfoLine (const TarvonixLoopsProcessor::TrackRecord& record, int trackMode)
{
    if (record.status.isNotEmpty())
        return record.status;

    if (record.type.isEmpty())
        return "Arraste um loop aqui";

    const auto dot = juce::String::fromUTF8 (" · ");

    if (record.type == TarvonixLoopsProcessor::TrackRecord::typeMidi)
        return "MIDI" + dot + juce::String (juce::roundToInt (record.loopBeats / 4.0)) + " comp." + dot
            + "sintetizador";

    auto text = formatBpm (record.loopBpm) + " BPM";

    if (record.sliceCount > 0)
        text << dot << record.sliceCount << " fatias";

    return text + dot + (trackMode == (int) tvl::TrackMode::Loop ? "loop" : "passos");
}

LaneTrack laneTrackOf (const TarvonixLoopsProcessor& processor, int track)
{
    LaneTrack shown;

    if (! isTrack (track))
        return shown;

    const auto lock = processor.lockSong();
    const auto& record = processor.trackRecord (track);
    shown.loop = processor.getEngine().trackLoop[track];
    shown.empty = record.type.isEmpty();
    shown.name = record.name;
    shown.info = laneInfoLine (record, processor.trackModeOf (track));
    // A status text can also accompany a load in progress, so it counts as a failure only once
    // loading is over.
    shown.failed = record.status.isNotEmpty() && ! record.loading;
    shown.loading = record.loading;
    shown.loopMode = inLoopMode (processor, track);
    shown.selected = processor.getEngine().selectedTrack.load() == track;
    return shown;
}

TrackLoads trackLoadsOf (TarvonixLoopsProcessor& processor)
{
    return { [&processor] (int track, const juce::String& loopId) { processor.loadLibraryLoop (track, loopId); },
             [&processor] (int track, const juce::File& file, bool asSynth)
             { processor.importFile (track, file, asSynth); },
             [&processor] (int track) { processor.selectTrack (track); } };
}

void wireLibraryBrowser (LibraryBrowser& browser, TarvonixLoopsProcessor& processor)
{
    browser.onPreview = [&processor] (const LibraryRow& row)
    {
        // A row with an id is a library loop; one without is a file, reached by its path. onLoad
        // makes the same split.
        if (row.id.isNotEmpty())
            processor.togglePreviewLibraryLoop (row.id);
        else
            processor.togglePreviewFile (juce::File (row.path));
    };

    browser.onLoad = [&processor] (const LibraryRow& row)
    {
        // The target track is looked up at each load, not when the browser is wired, so the loop
        // goes to whichever track is selected then.
        const auto track = (int) processor.getEngine().selectedTrack.load();
        processor.stopPreview();

        if (row.id.isNotEmpty())
            processor.loadLibraryLoop (track, row.id);
        else
            processor.importFile (track, juce::File (row.path), false);
    };
}

void wireWaveformView (WaveformView& view, TarvonixLoopsProcessor& processor)
{
    view.onAudition = [&processor] (int track, int slice) { processor.getEngine().requestAudition (track, slice); };
    view.loads = trackLoadsOf (processor);
}

void wireStepGrid (StepGrid& grid, TarvonixLoopsProcessor& processor)
{
    grid.onEdit = [&processor] (int track, int slot, const tvl::Pattern& edited, StepGrid::UndoStep undo)
    { processor.applyPatternWithUndo (track, slot, edited, undoNameOf (undo)); };
    // Opens a named transaction ahead of the edits. Edits that follow as UndoStep::continued carry
    // an empty name and join it, so they are undone together.
    grid.onBeginUndoStep = [&processor] (StepGrid::UndoStep undo)
    { processor.getUndoManager().beginNewTransaction (undoNameOf (undo)); };
    // The audio thread takes the request and plays the slice, even while stopped.
    grid.onAudition = [&processor] (int track, int slice) { processor.getEngine().requestAudition (track, slice); };
    grid.onMenuChoice = [&processor] (int track, int slot, int step, int choice)
    { applyStepMenuChoice (processor, track, slot, step, choice); };
    // Lets the grid fetch a fresh snapshot of a track when it needs one, instead of relying on the
    // last one it was shown.
    grid.trackNow = [&processor] (int track) { return stepGridTrackOf (processor, track); };
}

std::unique_ptr<TrackLane> makeTrackLane (TarvonixLoopsProcessor& processor, int track)
{
    // Builds the mute, solo and volume parameter IDs from the same track number, so the lane's
    // controls all belong to one track.
    const auto id = [track] (const char* suffix) { return TarvonixLoopsProcessor::trackParamID (track, suffix); };
    auto lane = std::make_unique<TrackLane> (processor.getEngine(), processor.getValueTreeState(),
                                             LaneParameterIds { id ("mute"), id ("solo"), id ("vol") }, track);
    lane->loads = trackLoadsOf (processor);
    lane->onSetMode = [&processor] (int t, int mode) { processor.setTrackMode (t, mode); };
    lane->onClear = [&processor] (int t) { processor.clearTrack (t); };
    lane->metersLive = [&processor] { return processor.metersLive(); };
    // Comes last, so the lane already has its callbacks and its first content when the caller
    // takes ownership.
    lane->show (laneTrackOf (processor, track));
    return lane;
}

void wireBpmDisplay (BpmDisplay& display, TarvonixLoopsProcessor& processor)
{
    display.isHostTempo = [&processor] { return processor.isHostTempoActive(); };
}

void wireChainView (ChainView& view, TarvonixLoopsProcessor& processor)
{
    view.onEdit = [&processor] (int track, std::vector<int> slots) { processor.setChain (track, std::move (slots)); };
    view.orderNow = [&processor] (int track) { return songOrderOf (processor, track); };
}

void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor)
{
    // The error string is passed on by reference, so text written by exportToWav gets back to the
    // handle along with the result.
    handle.onExport = [&processor] (int track, juce::String& error) { return processor.exportToWav (track, error); };
}

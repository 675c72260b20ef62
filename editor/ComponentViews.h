#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/widgets/BpmDisplay.h"
#include "ui/widgets/ChainView.h"
#include "ui/widgets/DragOutHandle.h"
#include "ui/DropHandling.h"
#include "ui/LibraryBrowser.h"
#include "ui/StepGrid.h"
#include "ui/TrackLane.h"
#include "ui/WaveformView.h"

#include <memory>

// What the editor hands the components that never see the processor: the views
// they draw, read from the processor, and their requests, wired to its setters.
// Message thread.

/** The imported files and the previewing row. Takes songLock. */
LibraryContents libraryContentsOf (const TarvonixLoopsProcessor& processor);

/** The track's loop in place, load state and status line. Takes songLock. */
WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track);

/** The track's active slot and its steps, its loop, slices and mode. Takes songLock. */
StepGridTrack stepGridTrackOf (const TarvonixLoopsProcessor& processor, int track);

/** The track's song order, active slot and the song mode; engine atomics only, no lock. */
SongOrder songOrderOf (const TarvonixLoopsProcessor& processor, int track);

/** The lane's information line: the load status when there is one, else what the
    track holds (tempo, slices and mode of a loop, a clip's length in bars).
    trackMode is 0 for steps, 1 for loop. Any thread; pure.
*/
juce::String laneInfoLine (const TarvonixLoopsProcessor::TrackRecord& record, int trackMode);

/** What the track's lane shows, selection included. Takes songLock. */
LaneTrack laneTrackOf (const TarvonixLoopsProcessor& processor, int track);

/** Drops load through the processor's loads and select the track there. */
TrackLoads trackLoadsOf (TarvonixLoopsProcessor& processor);

/** Previews toggle the processor's preview; a load stops it and loads onto the
    selected track. */
void wireLibraryBrowser (LibraryBrowser& browser, TarvonixLoopsProcessor& processor);

/** Auditions go to the engine, drops load onto the processor. */
void wireWaveformView (WaveformView& view, TarvonixLoopsProcessor& processor);

/** Edits go to the processor as undoable pattern edits, each menu choice reading
    its slot afresh, and auditions to the engine. */
void wireStepGrid (StepGrid& grid, TarvonixLoopsProcessor& processor);

/** The lane of a track, its controls attached to the track's mute, solo and
    volume, its menu, drops and meter wired to the processor; the editor adds
    selection, import and export. */
std::unique_ptr<TrackLane> makeTrackLane (TarvonixLoopsProcessor& processor, int track);

/** The tempo source is the processor's. */
void wireBpmDisplay (BpmDisplay& display, TarvonixLoopsProcessor& processor);

/** Edits set the processor's song order. */
void wireChainView (ChainView& view, TarvonixLoopsProcessor& processor);

/** The drag renders through the processor's export. */
void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor);

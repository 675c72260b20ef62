#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/DragOutHandle.h"
#include "ui/LibraryBrowser.h"
#include "ui/WaveformView.h"

// What the editor hands the components that never see the processor: the views
// they draw, read from the processor, and their requests, wired to its setters.
// Message thread.

/** The imported files and the previewing row. Takes songLock. */
LibraryContents libraryContentsOf (const TarvonixLoopsProcessor& processor);

/** The track's loop in place, load state and status line. Takes songLock. */
WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track);

/** Previews toggle the processor's preview; a load stops it and loads onto the
    selected track. */
void wireLibraryBrowser (LibraryBrowser& browser, TarvonixLoopsProcessor& processor);

/** Auditions go to the engine, drops load onto the processor. */
void wireWaveformView (WaveformView& view, TarvonixLoopsProcessor& processor);

/** The drag renders through the processor's export. */
void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor);

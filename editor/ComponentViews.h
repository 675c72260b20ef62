#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/DragOutHandle.h"
#include "ui/WaveformView.h"

// What the editor hands the components that never see the processor: the views
// they draw, read from the processor, and their requests, wired to its setters.
// Message thread.

/** The track's loop in place, load state and status line. Takes songLock. */
WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track);

/** Auditions go to the engine, drops load onto the processor. */
void wireWaveformView (WaveformView& view, TarvonixLoopsProcessor& processor);

/** The drag renders through the processor's export. */
void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor);

#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/DragOutHandle.h"

// What the editor hands the components that never see the processor: the views
// they draw, read from the processor, and their requests, wired to its setters.
// Message thread.

/** The drag renders through the processor's export. */
void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor);

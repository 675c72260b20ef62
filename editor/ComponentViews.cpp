#include "editor/ComponentViews.h"

void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor)
{
    handle.onExport = [&processor] (int track, juce::String& error) { return processor.exportToWav (track, error); };
}

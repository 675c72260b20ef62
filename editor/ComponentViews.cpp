#include "editor/ComponentViews.h"

#include <mutex>

WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track)
{
    if (track < 0 || track >= tvl::numTracks)
        return { track, nullptr, false, {} };

    const std::lock_guard<std::recursive_mutex> lock (processor.songLock);
    const auto& record = processor.tracks[(size_t) track];
    return { track, processor.engine.trackLoop[track], record.loading, record.status };
}

void wireWaveformView (WaveformView& view, TarvonixLoopsProcessor& processor)
{
    view.onAudition = [&processor] (int track, int slice) { processor.engine.requestAudition (track, slice); };
    view.loads = trackLoadsOf (processor);
}

void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor)
{
    handle.onExport = [&processor] (int track, juce::String& error) { return processor.exportToWav (track, error); };
}

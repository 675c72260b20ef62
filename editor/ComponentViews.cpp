#include "editor/ComponentViews.h"

#include <mutex>

LibraryContents libraryContentsOf (const TarvonixLoopsProcessor& processor)
{
    const auto lock = processor.lockSong();
    return { processor.getImportedFiles(), processor.getPreviewKey() };
}

WaveformTrack waveformTrackOf (const TarvonixLoopsProcessor& processor, int track)
{
    if (track < 0 || track >= tvl::numTracks)
        return { track, nullptr, false, {} };

    const auto lock = processor.lockSong();
    const auto& record = processor.trackRecord (track);
    return { track, processor.getEngine().trackLoop[track], record.loading, record.status };
}

void wireLibraryBrowser (LibraryBrowser& browser, TarvonixLoopsProcessor& processor)
{
    browser.onPreview = [&processor] (const LibraryRow& row)
    {
        if (row.id.isNotEmpty())
            processor.togglePreviewLibraryLoop (row.id);
        else
            processor.togglePreviewFile (juce::File (row.path));
    };

    browser.onLoad = [&processor] (const LibraryRow& row)
    {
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

void wireDragOutHandle (DragOutHandle& handle, TarvonixLoopsProcessor& processor)
{
    handle.onExport = [&processor] (int track, juce::String& error) { return processor.exportToWav (track, error); };
}

/*
 * Plays one library loop or audio file at a time for listening, without touching the tracks. Both
 * toggles compare the request with previewKey: a match stops the preview, anything else is decoded
 * on the calling thread and then takes its place. The key changes only after a successful decode,
 * so a failure leaves the running preview and its key as they were.
 */
#include "processor/TarvonixLoopsProcessor.h"

#include "library/AudioFileReading.h"
#include "library/ImportFilters.h"
#include "library/LibraryIndex.h"

namespace
{
// The preview voice reads the original audio only: no slices, no stretched copy.
std::shared_ptr<tvl::LoopData> previewLoopOf (std::shared_ptr<tvl::Audio> audio)
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = std::move (audio);
    return loop;
}
} // namespace

void TarvonixLoopsProcessor::stopPreview()
{
    engine.setPreview (nullptr);
    previewKey = {};
    sendChangeMessage();
}

void TarvonixLoopsProcessor::togglePreviewLibraryLoop (const juce::String& id)
{
    if (id == previewKey)
    {
        stopPreview();
        return;
    }

    const auto* entry = tvl::findLibraryEntry (id);

    if (entry == nullptr)
        return;

    // A failed decode is not shown: the row simply does not start playing.
    juce::String error;
    auto audio = tvl::readLibraryLoop (*entry, error);

    if (audio == nullptr)
        return;

    engine.setPreview (previewLoopOf (std::move (audio)));
    previewKey = id;
    sendChangeMessage();
}

void TarvonixLoopsProcessor::togglePreviewFile (const juce::File& file)
{
    // The prefix keeps file paths apart from library ids, which share previewKey.
    const auto key = "file:" + file.getFullPathName();

    if (key == previewKey)
    {
        stopPreview();
        return;
    }

    if (! tvl::isAudioFile (file))
        return;

    juce::String error;
    auto audio = tvl::readAudioFile (file, error, previewMaxSeconds);

    if (audio == nullptr)
        return;

    engine.setPreview (previewLoopOf (std::move (audio)));
    previewKey = key;
    sendChangeMessage();
}

// Every input of the hostile corpus in tests/fixtures/hostile, whole and cut at
// many lengths, fed where it would reach the plug-in from outside. Run under
// AddressSanitizer too: nothing may crash or leak, and a refused input changes
// nothing.
#include "library/LibraryIndex.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> corpus (const char* pattern)
{
    // Searches the folder itself and nothing below it. No match gives an empty list, not an error.
    auto files =
        juce::File (TVL_FIXTURES_DIR).getChildFile ("hostile").findChildFiles (juce::File::findFiles, false, pattern);
    // A directory listing has no promised order; sorting makes runs go through the files in the
    // same order.
    files.sort();
    return files;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Every length up to 300 bytes, then a few hundred spread over the rest.
std::vector<size_t> cutLengths (size_t size)
{
    std::vector<size_t> lengths;

    // Below a size of 600 the step stays 1 and no length is skipped. For size 901 the step from
    // 300 on is 901 / 300 = 3, giving 300, 303 and so on up to 900.
    for (size_t length = 0; length < size; length += length < 300 ? 1 : std::max<size_t> (1, size / 300))
        lengths.push_back (length);

    return lengths;
}

juce::MemoryBlock stateOf (TarvonixLoopsProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (Fuzz, StateChunksWholeAndCutChangeNothing)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    // The selected track is part of the saved song, so a refused chunk that still altered it would
    // show in the comparison.
    p.selectTrack (5);
    const auto before = stateOf (p);

    auto inputs = corpus ("*.bin");
    // Without this, a pattern that matches no file would let the test go on without the corpus.
    ASSERT_FALSE (inputs.isEmpty());

    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;

    for (const auto& file : inputs)
        chunks.emplace_back (file.getFileName(), bytesOf (file));

    // The processor's own state joins the corpus: its cuts begin like a real song, and given whole
    // it restores what is already there, so the same comparison holds.
    chunks.emplace_back ("a saved song", before);

    for (const auto& [name, chunk] : chunks)
    {
        // cutLengths stops short of its argument, so + 1 lets the full size be one of the lengths.
        for (const auto length : cutLengths (chunk.getSize() + 1))
        {
            p.setStateInformation (chunk.getData(), (int) std::min (length, chunk.getSize()));
            ASSERT_EQ (stateOf (p), before) << name << " cut at " << length;
        }
    }
}

TEST (Fuzz, LibraryIndexesWholeAndCutLeaveAUsableIndex)
{
    ScopedLibraryFolder library;

    for (const auto& file : corpus ("*.json"))
    {
        const auto text = bytesOf (file);
        const bool valid = file.getFileName() == "index-valid.json";

        for (const auto length : cutLengths (text.getSize() + 1))
        {
            library.folder.getChildFile ("index.json")
                .replaceWithData (text.getData(), std::min (length, text.getSize()));
            // Read again after each rewrite. A bad file must give the 74 built-in entries at any
            // length; a cut of the valid one only has to give something, either its own entries or
            // the built-in ones.
            const auto index = tvl::loadLibraryIndex();

            // A refused or empty index falls back to the one inside the program.
            if (length >= text.getSize() && valid)
                ASSERT_EQ (index.size(), 2) << file.getFileName();
            else if (! valid)
                ASSERT_EQ (index.size(), 74) << file.getFileName() << " cut at " << length;
            else
                ASSERT_FALSE (index.isEmpty());
        }
    }
}

TEST (Fuzz, ShortAndLyingAudioFilesLoadOrFailWithAMessage)
{
    TestHome home;
    const auto scratch = home.folder.getChildFile ("audio");
    scratch.createDirectory();

    auto inputs = corpus ("*.wav");
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& file : inputs)
    {
        const auto bytes = bytesOf (file);

        for (const auto length : cutLengths (bytes.getSize() + 1))
        {
            SCOPED_TRACE (file.getFileName() + " cut at " + juce::String ((int) length));
            const auto copy = scratch.getChildFile (file.getFileName());
            // Each pass overwrites the same scratch copy, so the fixture itself is never touched.
            copy.replaceWithData (bytes.getData(), std::min (length, bytes.getSize()));

            TarvonixLoopsProcessor::LoadRequest request;
            request.track = 2;
            request.source.type = "file";
            request.source.ref = copy.getFullPathName();
            request.source.name = copy.getFileName();
            request.sampleRate = 48000.0;
            request.tempo = 120.0;
            // performLoad is static and is called directly, so the load runs here, without a
            // processor or its loader threads.
            const auto result = TarvonixLoopsProcessor::performLoad (request);

            if (result.loop == nullptr)
            {
                // A failed load has no loop to look into, so the message is checked and the rest
                // skipped.
                ASSERT_TRUE (result.error.isNotEmpty());
                continue;
            }

            // 16-bit stereo: what was decoded fits in the file.
            ASSERT_LE ((juce::int64) result.loop->original->numSamples * 4, copy.getSize());
            ASSERT_EQ (result.loop->stretched, nullptr) << "a few frames are never stretched over bars";
        }
    }
}

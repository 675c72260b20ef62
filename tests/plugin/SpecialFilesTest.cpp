/*
 * Checks that the file readers refuse paths that are not regular files, and that a long decode can
 * be cancelled. The first test puts FIFOs, a device and a folder where audio, MIDI, library and
 * preset files are expected, and each reader must return promptly with its failure value or fall
 * back to built-in data. The second passes a callback to the audio reader and counts how often it
 * is asked.
 */
#include "library/AudioFileReading.h"
#include "library/LibraryIndex.h"
#include "library/MidiFileReading.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "LibraryTestSupport.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>

// Opening a FIFO for reading waits for a writer that never comes: each of these
// would hang the test if the file were opened.
TEST (SpecialFiles, AFifoIsNeverOpenedByAnyReader)
{
    TestHome home;
    ScopedLibraryFolder library;

    const auto fifo = [] (const juce::File& file)
    {
        // mkfifo does not create missing folders, and a library entry's file may lie in a
        // subfolder. It also fails if the path exists, so each call needs a fresh name.
        file.getParentDirectory().createDirectory();
        return mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    };

    juce::String error;
    const auto audioFifo = home.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (fifo (audioFifo));
    EXPECT_EQ (tvl::readAudioFile (audioFifo, error, 120.0), nullptr);
    EXPECT_EQ (error, utf8 ("Arquivo vazio ou inválido"));

    // A character device reads forever; a folder is not found.
    error.clear();
    EXPECT_EQ (tvl::readAudioFile (juce::File ("/dev/zero"), error, 120.0), nullptr);
    EXPECT_EQ (error, utf8 ("Arquivo vazio ou inválido"));
    const auto folder = home.folder.getChildFile ("folder.wav");
    folder.createDirectory();
    EXPECT_EQ (tvl::readAudioFile (folder, error, 120.0), nullptr);
    EXPECT_EQ (error, utf8 ("Arquivo não encontrado: folder.wav"));

    std::vector<tvl::MidiNote> notes;
    double beats = 0.0;
    const auto midiFifo = home.folder.getChildFile ("clip.mid");
    ASSERT_TRUE (fifo (midiFifo));
    EXPECT_FALSE (tvl::readMidiFile (midiFifo, notes, beats, error));
    EXPECT_EQ (error, utf8 ("MIDI inválido"));

    // The index and a built-in loop's file: the copies inside the program are used.
    ASSERT_TRUE (fifo (library.folder.getChildFile ("index.json")));
    EXPECT_FALSE (tvl::hasLibraryIndexFile());
    // With a FIFO in the index file's place, the entries found here can only come from the
    // built-in index.
    const auto index = tvl::loadLibraryIndex();
    const auto* builtIn = tvl::findLibraryEntry (index, "pop_bass");
    ASSERT_NE (builtIn, nullptr);
    EXPECT_TRUE (builtIn->available);
    ASSERT_TRUE (fifo (library.folder.getChildFile (builtIn->file)));
    error.clear();
    // The entry's own file is now a FIFO as well, so a loop that is not null was not read from the
    // library folder.
    EXPECT_NE (tvl::readLibraryLoop (*builtIn, error), nullptr) << error;

    TarvonixLoopsProcessor p;
    const auto presetFifo = home.folder.getChildFile ("song.tvloops");
    ASSERT_TRUE (fifo (presetFifo));
    EXPECT_FALSE (p.loadPreset (presetFifo));
}
#endif

TEST (SpecialFiles, DecodingStopsBetweenBlocksWhenAsked)
{
    TestHome home;
    const auto file = home.folder.getChildFile ("long.wav");
    juce::WavAudioFormat wav;
    ASSERT_TRUE (
        writeAudio (wav, file, 48000.0, 2, 16, 48000 * 10, [] (int, int i) { return (float) (i % 100) / 200.0f; }));

    int asked = 0;
    juce::String error = "untouched";
    // The third answer is true and the count stays at 3, so the reader does not ask again once
    // told to stop. A cancelled read returns null like a failed one, but leaves the error text
    // alone, which is how a caller can tell them apart.
    EXPECT_EQ (tvl::readAudioFile (file, error, 120.0, [&] { return ++asked == 3; }), nullptr);
    EXPECT_EQ (asked, 3);
    EXPECT_EQ (error, "untouched");

    // Never asked to stop, the whole file is read.
    asked = 0;
    const auto audio = tvl::readAudioFile (file, error, 120.0,
                                           [&]
                                           {
                                               ++asked;
                                               return false;
                                           });
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->numSamples, 480000);
    // Ten seconds at 48000 Hz give 480000 samples; ten or more questions mean one per second of
    // audio or better on average, which bounds how long a cancel can wait.
    EXPECT_GE (asked, 10);
}

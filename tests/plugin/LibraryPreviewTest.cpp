/*
 * Checks the preview path: toggling a library id or a file gives the engine a preview loop and
 * gives the processor a key that names it. A second toggle of the same source or stopPreview
 * clears both, while a source that cannot play changes neither. The ending of a preview passes
 * through two threads: processBlock takes the request and later lowers previewPlaying, and the
 * next timerCallback then clears the key. The tests play both threads by hand, so the order of
 * those calls matters.
 */
#include "ImportFixtures.h"
#include "TestHome.h"

#include <gtest/gtest.h>

using namespace importfixtures;

TEST (PreviewLibrary, ToggleStartsReplacesAndStops)
{
    TestHome home;
    ScopedLibraryFolder library; // empty: library loops come only from the built-in copies
    TarvonixLoopsProcessor p;

    p.togglePreviewLibraryLoop ("pop_bass");
    EXPECT_EQ (p.getPreviewKey(), "pop_bass");
    const auto bass = p.getEngine().previewLoop;
    ASSERT_NE (bass, nullptr);
    ASSERT_NE (bass->original, nullptr);
    EXPECT_GT (bass->original->numSamples, 0);
    // A preview plays the decoded audio as it is, so it has neither a stretched copy nor slices.
    EXPECT_EQ (bass->stretched, nullptr);
    EXPECT_TRUE (bass->sliceStarts.empty());
    EXPECT_FALSE (bass->isMidi);

    p.togglePreviewLibraryLoop ("pop_perc");
    EXPECT_EQ (p.getPreviewKey(), "pop_perc");
    ASSERT_NE (p.getEngine().previewLoop, nullptr);
    EXPECT_NE (p.getEngine().previewLoop, bass);

    p.togglePreviewLibraryLoop ("pop_perc");
    EXPECT_EQ (p.getPreviewKey(), "");
    EXPECT_EQ (p.getEngine().previewLoop, nullptr);

    const auto file = home.folder.getChildFile ("mine.wav");
    ASSERT_TRUE (writeWav (file, 2, 48000.0, 16, 4800));
    p.togglePreviewFile (file);
    // A library loop's key is its bare id, while a file's key is "file:" and the full path.
    EXPECT_EQ (p.getPreviewKey(), "file:" + file.getFullPathName());
    ASSERT_NE (p.getEngine().previewLoop, nullptr);
    EXPECT_EQ (p.getEngine().previewLoop->original->numSamples, 4800);

    p.stopPreview();
    EXPECT_EQ (p.getPreviewKey(), "");
    EXPECT_EQ (p.getEngine().previewLoop, nullptr);
}

TEST (PreviewLibrary, WhatCannotPlayLeavesTheCurrentPreview)
{
    TestHome home;
    ScopedLibraryFolder library; // empty: library loops come only from the built-in copies
    TarvonixLoopsProcessor p;

    p.togglePreviewLibraryLoop ("pop_keys_ep");
    ASSERT_EQ (p.getPreviewKey(), "pop_keys_ep");
    const auto playing = p.getEngine().previewLoop;
    ASSERT_NE (playing, nullptr);
    // Read after the good toggle, so that equality at the end shows that the seven refused toggles
    // asked nothing of the engine.
    const auto requests = p.getEngine().previewRequest.load();

    const auto garbage = home.folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio");
    const auto midi = home.folder.getChildFile ("clip.mid");
    ASSERT_TRUE (writeMidi (midi, { { 0.0, 60 } }, 1));
    const auto text = home.folder.getChildFile ("notes.txt");
    text.replaceWithText ("text");

    // "funk_arp" is in the index but neither installed nor built in.
    p.togglePreviewLibraryLoop ("no_such_loop");
    p.togglePreviewLibraryLoop ("funk_arp");
    // Ids match by exact case. If this one matched, it would toggle the playing loop off.
    p.togglePreviewLibraryLoop ("POP_KEYS_EP");
    p.togglePreviewFile (garbage);
    p.togglePreviewFile (midi);
    p.togglePreviewFile (text);
    p.togglePreviewFile (home.folder.getChildFile ("missing.ogg"));

    EXPECT_EQ (p.getPreviewKey(), "pop_keys_ep");
    EXPECT_EQ (p.getEngine().previewLoop, playing);
    EXPECT_EQ (p.getEngine().previewRequest.load(), requests);
}

TEST (PreviewFile, DecodesAtMostThirtySeconds)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const double rate = 8000.0;
    const auto file = home.folder.getChildFile ("three minutes.wav");
    // 180 s at 8000 Hz is 1440000 frames, of which the preview keeps the first 30 s, 240000.
    ASSERT_TRUE (writeWav (file, 1, rate, 16, (int) (180 * rate)));

    p.togglePreviewFile (file);
    ASSERT_NE (p.getEngine().previewLoop, nullptr);
    EXPECT_EQ (p.getEngine().previewLoop->original->numSamples, (int) (30 * rate));
    EXPECT_EQ (p.getEngine().previewLoop->original->sampleRate, rate);

    p.togglePreviewFile (file);
    EXPECT_EQ (p.getPreviewKey(), "");
    EXPECT_EQ (p.getEngine().previewLoop, nullptr);
}

TEST (PreviewFile, PlayingToTheEndClearsTheKey)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    p.prepareToPlay (48000.0, 512);
    const auto file = home.folder.getChildFile ("short.flac");
    juce::FlacAudioFormat flac;
    ASSERT_TRUE (writeTone (file, flac, 2, 48000.0, 16, 12000));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    p.togglePreviewFile (file);
    const auto key = "file:" + file.getFullPathName();
    ASSERT_EQ (p.getPreviewKey(), key);

    // The audio thread has not taken the request yet: not an end.
    p.timerCallback();
    EXPECT_EQ (p.getPreviewKey(), key);

    // The first block takes the request and raises previewPlaying. From here on a lowered flag
    // means that the preview has ended.
    p.processBlock (buffer, midi);
    EXPECT_TRUE (p.getEngine().previewPlaying.load());
    p.timerCallback();
    EXPECT_EQ (p.getPreviewKey(), key);

    // 12000 samples end within 24 blocks of 512; the transport is stopped.
    int blocks = 1;

    // The bound of 100 blocks turns a preview that never ends into a failed expectation instead of
    // a hang.
    while (p.getEngine().previewPlaying.load() && blocks < 100)
    {
        p.processBlock (buffer, midi);
        ++blocks;
    }

    EXPECT_FALSE (p.getEngine().previewPlaying.load());
    EXPECT_LE (blocks, 25);
    // The end of playback alone leaves the key in place; the next timer tick clears it.
    EXPECT_EQ (p.getPreviewKey(), key);

    p.timerCallback();
    EXPECT_EQ (p.getPreviewKey(), "");

    // The ended preview can be started again from its row.
    p.togglePreviewFile (file);
    EXPECT_EQ (p.getPreviewKey(), key);
}

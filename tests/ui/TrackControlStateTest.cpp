/*
 * Checks how a track's controls are derived from the processor's state, and when a scene slot
 * counts as shared. The first test writes one combination after another into the same track and
 * reads the result back as a plain value, without building a component.
 */
#include "editor/TrackControlState.h"
#include "plugin/TestHome.h"

#include <gtest/gtest.h>

namespace
{
// At 120 BPM a beat lasts half a second, hence beats * 0.5 * sampleRate samples. The audio is
// silent, since only its presence, length and slices are of interest.
std::shared_ptr<tvl::LoopData> audioLoop (double beats)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = (int) (beats * 0.5 * audio->sampleRate);
    audio->left.assign ((size_t) audio->numSamples, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = 120.0;
    loop->lengthBeats = beats;
    loop->sliceStarts = { 0, audio->numSamples / 2 };
    return loop;
}

std::shared_ptr<tvl::LoopData> midiClip()
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes.push_back ({ 0.0, 1.0, 60, 100 });
    return loop;
}
} // namespace

TEST (TrackControlState, EnabledAndVisibleFollowTheTrack)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;

    struct Case
    {
        const char* what;
        std::shared_ptr<tvl::LoopData> loop;
        int mode;
        int slicing;
        bool audio, variations, sensitivity, synth;
        const char* tempoText;
    };

    // Variations need audio in steps mode, and sensitivity needs audio with slicing 0. A bar has
    // four beats, so 4.0 beats read as 1 comp. and 2.0 as 0.50.
    const Case cases[] = {
        { "empty", nullptr, 0, 0, false, false, false, false, "--" },
        { "audio in steps mode", audioLoop (4.0), 0, 0, true, true, true, false, "120 BPM \xc2\xb7 1 comp." },
        { "audio in loop mode", audioLoop (4.0), 1, 0, true, false, true, false, "120 BPM \xc2\xb7 1 comp." },
        { "audio on a grid", audioLoop (2.0), 0, 2, true, true, false, false, "120 BPM \xc2\xb7 0.50 comp." },
        { "MIDI clip", midiClip(), 0, 0, false, false, false, true, "--" },
    };

    const int track = 5;

    for (const auto& c : cases)
    {
        processor.engine.setTrackLoop (track, c.loop);
        processor.trackMode[track] = c.mode;
        processor.trackSynth[track] = 2;
        auto& record = processor.tracks[(size_t) track];
        record.slicing = c.slicing;
        // Set for the empty and MIDI rows too, so their "--" cannot come from a missing tempo.
        record.loopBpm = 120.0;
        record.loopBeats = c.loop != nullptr ? c.loop->lengthBeats : 0.0;

        const auto state = readTrackControlState (processor, track);
        EXPECT_EQ (state.audioControls, c.audio) << c.what;
        EXPECT_EQ (state.variations, c.variations) << c.what;
        EXPECT_EQ (state.sensitivityControl, c.sensitivity) << c.what;
        EXPECT_EQ (state.synthVisible, c.synth) << c.what;
        EXPECT_EQ (state.loopTempoText, juce::String::fromUTF8 (c.tempoText)) << c.what;
        EXPECT_EQ (state.mode, c.mode) << c.what;
        EXPECT_EQ (state.slicing, c.slicing) << c.what;
        // The item id is the stored synth index plus one, 2 + 1 = 3, because a combo box reserves
        // id 0 for no selection.
        EXPECT_EQ (state.synthItemId, 3) << c.what;
    }
}

TEST (TrackControlState, SceneIsLitOnlyWhileEveryTrackSharesTheSlot)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;

    processor.setActivePatternAllTracks (3);
    EXPECT_EQ (sharedSceneSlot (processor.engine), 3);

    processor.setActivePattern (7, 4);
    // One differing track is enough to end the shared slot, which is reported as -1 since 0 and up
    // are slots.
    EXPECT_EQ (sharedSceneSlot (processor.engine), -1);
}

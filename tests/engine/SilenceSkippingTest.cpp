#include "engine/Denormals.h"
#include "engine/DspMath.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double tempo = 120.0;

std::shared_ptr<tvl::LoopData> noiseLoop (uint32_t seed)
{
    constexpr int slices = 16;
    const int n = (int) (rate * 60.0 / tempo * 8.0);
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = rate;
    audio->numSamples = n;
    audio->left.resize ((size_t) n);
    audio->right.resize ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float decay = 1.0f - (float) (i % (n / slices)) / (float) (n / slices);
        audio->left[(size_t) i] = decay * decay * ((float) (seed >> 8) / 8388608.0f - 1.0f) * 0.6f;
        audio->right[(size_t) i] = -0.8f * audio->left[(size_t) i];
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = tempo;
    loop->lengthBeats = 8.0;

    for (int s = 0; s < slices; ++s)
        loop->sliceStarts.push_back (s * (n / slices));

    return loop;
}

struct Song
{
    tvl::TrackParams params[tvl::numTracks] {};
    tvl::GlobalParams global;
};

// Plays, stops long enough for every tail to decay, then starts again off the block
// grid; a MIDI clip's synth and a held filter resonance keep some strips ringing.
std::vector<float> render (bool skipping, const Song& song, int blockSize)
{
    auto engine = std::make_unique<tvl::Engine>();
    engine->prepare (rate, blockSize);
    engine->setSilenceSkipping (skipping);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        if (t == 7)
        {
            auto clip = std::make_shared<tvl::LoopData>();
            clip->isMidi = true;
            clip->midiLengthBeats = 4.0;
            clip->notes.push_back ({ 0.5, 1.0, 60, 100 });
            clip->notes.push_back ({ 2.0, 0.5, 67, 90 });
            engine->setTrackLoop (t, clip);
            continue;
        }

        engine->setTrackLoop (t, noiseLoop (77u + (uint32_t) t));
        tvl::Pattern pattern;

        for (int i = t % 3; i < 16; i += 2 + t % 2)
        {
            pattern.steps[(size_t) i].on = true;
            pattern.steps[(size_t) i].slice = (i + t) % 16;
        }

        engine->setPattern (t, 0, pattern);
    }

    const double seconds[] = { 1.5, 11.0, 1.5, 0.7 }; // play, stop, play again, stop
    std::vector<float> out;
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    tvl::PlayInfo info;
    info.bpm = tempo;
    info.ppqPosition = 0.13;

    for (int part = 0; part < 4; ++part)
    {
        info.playing = part % 2 == 0;
        const int blocks = (int) (seconds[part] * rate / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            engine->process (left.data(), right.data(), blockSize, info, nullptr, 0, song.params, song.global);

            for (int i = 0; i < blockSize; ++i)
            {
                out.push_back (left[(size_t) i]);
                out.push_back (right[(size_t) i]);
            }

            if (info.playing)
                info.ppqPosition += blockSize * tempo / (60.0 * rate);
        }

        if (part == 1)
        {
            // By now the tails have decayed: the skipping engine is on its silent path.
            EXPECT_TRUE (engine->master.reverb.isSilent());
            EXPECT_TRUE (engine->master.delay.isSilent());

            if (skipping) // without skipping, the tails never reach exact zero
            {
                EXPECT_TRUE (engine->master.limiter.isSettledInSilence());
            }
        }
    }

    return out;
}

Song busySong()
{
    Song s;

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        s.params[t].filter = t % 2 == 0 ? -0.6f : 0.3f;
        s.params[t].resonance = t == 2 ? 1.0f : 0.4f;
        s.params[t].drive = t < 4 ? 0.7f : 0.0f;
        s.params[t].pan = -0.8f + 0.2f * (float) t;
        s.params[t].reverbSend = 0.4f;
        s.params[t].delaySend = t % 3 == 0 ? 0.5f : 0.0f;
        s.params[t].volumeDb = t == 5 ? 6.0f : -3.0f;
    }

    s.params[7].synthType = 2;
    s.global.reverbSize = 0.2f;
    s.global.delayFeedback = 0.25f;
    s.global.delayTimeIndex = 2;
    s.global.glue = 0.6f;
    s.global.limiter = true;
    s.global.outputDb = 3.0f;
    return s;
}
} // namespace

TEST (SilenceSkipping, SongThatStopsAndStartsAgainSoundsTheSame)
{
    const tvl::ScopedFlushDenormals flush;

    for (int blockSize : { 512, 100 })
    {
        const Song song = busySong();
        const auto reference = render (false, song, blockSize);
        const auto output = render (true, song, blockSize);
        ASSERT_EQ (reference.size(), output.size());

        double worst = 0.0, loudest = 0.0;
        size_t firstSoundAfterRestart = 0;
        const size_t restart = (size_t) (12.5 * rate / blockSize) * (size_t) blockSize * 2;

        for (size_t i = 0; i < output.size(); ++i)
        {
            worst = std::max (worst, (double) std::abs (output[i] - reference[i]));
            loudest = std::max (loudest, (double) std::abs (reference[i]));

            if (firstSoundAfterRestart == 0 && i > restart && reference[i] != 0.0f)
                firstSoundAfterRestart = i;
        }

        EXPECT_GT (loudest, 0.1) << "block " << blockSize;
        EXPECT_GT (firstSoundAfterRestart, restart) << "the song sounds again after the restart";
        EXPECT_LT (worst, 1e-6) << "block " << blockSize;
    }
}

TEST (SilenceSkipping, SilentEngineOutputsExactZerosAndWakesOnTheFirstSample)
{
    const tvl::ScopedFlushDenormals flush;
    Song song = busySong();
    tvl::Engine engine;
    engine.prepare (rate, 256);
    std::vector<float> left (256), right (256);
    tvl::PlayInfo info;

    for (int b = 0; b < 40; ++b)
        engine.process (left.data(), right.data(), 256, info, nullptr, 0, song.params, song.global);

    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (engine.master.reverb.isSilent() && engine.master.delay.isSilent());

    // A preview starting mid-silence is heard through the skipped bus after the look-ahead.
    auto loop = noiseLoop (5u);
    engine.setPreview (loop);
    engine.process (left.data(), right.data(), 256, info, nullptr, 0, song.params, song.global);
    const int look = tvl::MasterBus::lookAheadSamples (rate);
    EXPECT_EQ (left[(size_t) look - 1], 0.0f);
    EXPECT_NE (left[(size_t) look + 1], 0.0f);
}

TEST (SilenceSkipping, OnlyExactZerosCountAsSilence)
{
    struct Case
    {
        float value;
        bool silent;
    };
    const Case cases[] = { { 0.0f, true },
                           { -0.0f, true },
                           { std::numeric_limits<float>::denorm_min(), false },
                           { -1e-30f, false },
                           { std::numeric_limits<float>::quiet_NaN(), false },
                           { std::numeric_limits<float>::infinity(), false } };

    for (const auto& c : cases)
        for (const int at : { 0, 129, 255 })
            for (const bool onLeft : { true, false })
            {
                std::vector<float> left (256, 0.0f), right (256, -0.0f);
                (onLeft ? left : right)[(size_t) at] = c.value;
                EXPECT_EQ (tvl::allZero (left.data(), right.data(), 256), c.silent)
                    << c.value << " at " << at << (onLeft ? " left" : " right");
            }
}

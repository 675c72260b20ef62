// One thread renders while another publishes, replaces and releases loops as
// fast as it can. Run under AddressSanitizer and ThreadSanitizer: a loop freed
// while the rendering side can still reach it shows up as a use after free.
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::shared_ptr<tvl::LoopData> makeLoop (int samples, std::shared_ptr<tvl::Audio> shared = nullptr)
{
    auto loop = std::make_shared<tvl::LoopData>();

    if (shared == nullptr)
    {
        shared = std::make_shared<tvl::Audio>();
        shared->numSamples = samples;
        shared->left.assign ((size_t) samples, 0.25f);
        shared->right.assign ((size_t) samples, -0.25f);
    }

    loop->original = std::move (shared);
    loop->sliceStarts = { 0, samples / 2 };
    return loop;
}

// What a voice does with its loop: read the samples through the raw pointer.
float touch (const tvl::LoopData* loop)
{
    if (loop == nullptr || loop->original == nullptr)
        return 0.0f;

    const auto& a = *loop->original;
    float sum = 0.0f;

    for (int i = 0; i < a.numSamples; i += 97)
        sum += a.left[(size_t) i] + a.right[(size_t) i];

    return sum + (float) loop->sliceStarts.size();
}
} // namespace

TEST (HandOverStress, LoopsAreNeverFreedWhileTheRendererCanReachThem)
{
    tvl::Engine engine;
    engine.prepare (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };

    std::thread renderer (
        [&]
        {
            float left[64], right[64];
            tvl::TrackParams params[tvl::numTracks] {};
            tvl::GlobalParams global;
            tvl::PlayInfo info;
            info.playing = true;
            info.bpm = 120.0;
            volatile float sink = 0.0f;

            while (! stop.load())
            {
                engine.process (left, right, 64, info, nullptr, 0, params, global);

                // Between blocks the rendering side keeps voices on the active loop.
                for (int t = 0; t < tvl::numTracks; ++t)
                {
                    auto& v = engine.voices[t][0];

                    if (! v.active)
                    {
                        v.loop = engine.blockLoop[t];
                        v.active = v.loop != nullptr;
                    }

                    for (const auto& voice : engine.voices[t])
                        if (voice.active)
                            sink = sink + touch (voice.loop);
                }

                sink = sink + touch (engine.previewVoice.active ? engine.previewVoice.loop : nullptr);
                info.ppqPosition += 0.01;
                blocks.fetch_add (1);
            }
        });

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    int round = 0;

    while (std::chrono::steady_clock::now() < until)
    {
        const int track = round % 2; // few tracks, so each is replaced while a block reads it

        // Alternate unrelated loops, re-slices of the same audio and empty tracks.
        if (round % 5 == 0)
            engine.setTrackLoop (track, nullptr);
        else if (round % 3 == 0 && engine.trackLoop[track] != nullptr)
            engine.setTrackLoop (track, makeLoop (0, engine.trackLoop[track]->original));
        else
            engine.setTrackLoop (track, makeLoop (256 + (round % 7) * 64));

        if (round % 4 == 0)
            engine.setPreview (round % 8 == 0 ? nullptr : makeLoop (512));

        engine.releaseRetired();
        ++round;

        if (round % 64 == 0)
            std::this_thread::yield();
    }

    stop.store (true);
    renderer.join();

    for (int t = 0; t < tvl::numTracks; ++t)
        engine.setTrackLoop (t, nullptr);

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (round, 1000);
}

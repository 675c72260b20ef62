// Step grid drawing times, figures only: it never fails. Prints the time of one
// full paint of a busy 32-step grid at the default and the largest scale, of one
// animation frame while the pattern plays (tick, then painting only the cells it
// marked), and of one tick of an idle grid, which paints nothing.
#include "editor/ComponentViews.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/StepDefaults.h"
#include "ui/StepGrid.h"
#include "TimingFigures.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int gridTrack = 5;
constexpr int runs = 400;

std::shared_ptr<tvl::LoopData> slicedLoop()
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = 96000;
    audio->left.assign (96000, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->lengthBeats = 8.0;
    for (int i = 0; i < 16; ++i)
        loop->sliceStarts.push_back (i * 6000);
    return loop;
}

tvl::Pattern busyPattern()
{
    tvl::Pattern p;
    p.length = 32;
    for (int i = 0; i < 32; ++i)
    {
        auto& s = p.steps[(size_t) i];
        s = newStepWithSlice (i % 16);
        s.velocity = 20 + (i * 13) % 107;
        s.reverse = i % 5 == 0;
        s.ratchet = 1 + i % 4;
        s.probability = i % 3 == 0 ? 50 : 100;
    }
    return p;
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Paints what one frame repaints: the cells whose flash is lit plus the old and new play outline.
void paintFrame (StepGrid& grid, juce::Graphics& g, int previous, float scale)
{
    juce::RectangleList<int> dirty;
    for (int i = 0; i < 32; ++i)
        if (grid.getFlash (i) > 0.0f || i == previous || i == grid.getPlayingStep())
            dirty.addWithoutMerging (
                grid.cellBounds (i, 32).expanded (3.0f * scale + 2.0f).getSmallestIntegerContainer());

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (dirty);
    grid.paintEntireComponent (g, false);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TarvonixLoopsProcessor processor;
    processor.getEngine().setTrackLoop (gridTrack, slicedLoop());
    processor.getEngine().setPattern (gridTrack, 0, busyPattern());
    auto& engine = processor.getEngine();

    std::printf ("%-34s %10s %10s  (ms over %d runs)\n", "step grid, 32 lit steps", "mean", "p99", runs);

    for (float scale : { 1.0f, 2.0f })
    {
        StepGrid grid (processor.getEngine());
        grid.show (stepGridTrackOf (processor, gridTrack));
        grid.scale = scale;
        grid.setBounds (0, 0, juce::roundToInt (686 * scale), juce::roundToInt (97 * scale));
        juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
        juce::Graphics g (image);

        std::vector<double> full, frame, idle;
        engine.currentSlot[gridTrack].store (0);

        for (int run = 0; run < runs; ++run)
        {
            auto start = Clock::now();
            grid.paintEntireComponent (g, false);
            full.push_back (millisecondsSince (start));

            // The transport moves on one step every few frames, as at 120 BPM and 60 frames a second.
            const int previous = grid.getPlayingStep();
            if (run % 8 == 0)
                engine.currentStep[gridTrack].store ((run / 8) % 32);

            start = Clock::now();
            grid.tick();
            paintFrame (grid, g, previous, scale);
            frame.push_back (millisecondsSince (start));
        }

        engine.currentStep[gridTrack].store (-1);
        for (int settle = 0; settle < 100; ++settle)
            grid.tick();

        for (int run = 0; run < runs; ++run)
        {
            const auto start = Clock::now();
            grid.tick();
            idle.push_back (millisecondsSince (start));
        }

        const auto f = summarise (full), a = summarise (frame), i = summarise (idle);
        char label[64];
        std::snprintf (label, sizeof (label), "scale %.0f (%dx%d) full paint", scale, grid.getWidth(),
                       grid.getHeight());
        std::printf ("%-34s %10.4f %10.4f\n", label, f.mean, f.p99);
        std::snprintf (label, sizeof (label), "scale %.0f animation frame, playing", scale);
        std::printf ("%-34s %10.4f %10.4f\n", label, a.mean, a.p99);
        std::snprintf (label, sizeof (label), "scale %.0f tick, idle", scale);
        std::printf ("%-34s %10.4f %10.4f\n", label, i.mean, i.p99);
    }

    return 0;
}

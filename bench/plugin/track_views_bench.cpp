// Animation frames of the eight track lanes and the waveform view while every
// track plays, figures only: it never fails. A frame is the tick of the nine
// components plus the paint of what the tick marks as moved (each lane's
// miniature and meter, the waveform's play-head strip and flashing band); the
// full repaint of all nine is printed beside it for comparison.
#include "editor/ComponentViews.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/TrackLane.h"
#include "ui/WaveformView.h"
#include "PlayingLoops.h"
#include "TimingFigures.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Draws c with its own origin at the image's top left, so the image has to be at least as large as
// the component. The Graphics lives for one call only, which keeps the reduced clip of one region
// from narrowing the next.
void paintRegion (juce::Image& image, juce::Component& c, juce::Rectangle<int> region)
{
    if (region.isEmpty())
        return;

    juce::Graphics g (image);
    g.reduceClipRegion (region);
    c.paintEntireComponent (g, false);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TarvonixLoopsProcessor p;
    p.stopTimer();
    ProcessorTestAccess::setTermsAccepted (p, true);

    std::vector<std::unique_ptr<TrackLane>> lanes;

    // The record and the engine's loop are filled in before makeTrackLane, because that call takes
    // its first snapshot of the track through laneTrackOf; a lane made earlier would start out
    // showing the cleared track.
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        p.clearTrack (t);
        auto& record = ProcessorTestAccess::trackRecord (p, t);
        record.type = "lib";
        record.name = "Loop " + juce::String (t + 1);
        record.loopBpm = 120.0;
        record.sliceCount = 16;
        p.getEngine().setTrackLoop (t, playingLoop (t));
        lanes.push_back (makeTrackLane (p, t));
        lanes.back()->setSize (714, 40);
    }

    WaveformView view (p.getEngine());
    view.show ({ 0, p.getEngine().trackLoop[0], false, {} });
    view.setSize (686, 99);

    // One image serves all the lanes since they share the size 714 by 40, and each paint simply
    // lands on top of the last.
    juce::Image laneImage (juce::Image::ARGB, 714, 40, true);
    juce::Image viewImage (juce::Image::ARGB, 686, 99, true);

    // Warm the overview caches: they are built once per size, not per frame.
    for (auto& lane : lanes)
        paintRegion (laneImage, *lane, lane->getLocalBounds());
    paintRegion (viewImage, view, view.getLocalBounds());

    constexpr int frames = 2000;
    std::vector<double> moved, full;

    for (int frame = 0; frame < frames; ++frame)
    {
        for (int t = 0; t < tvl::numTracks; ++t)
        {
            // One pass of the loop takes 240 frames, with each track a tenth further on than the
            // one before. Frame 180 on track 4 gives 0.75 + 0.4 = 1.15, which fmod wraps to 0.15.
            p.getEngine().playheadFraction[t].store (std::fmod ((float) frame / 240.0f + 0.1f * (float) t, 1.0f));
            p.getEngine().trackPeak[t].store (0.3f + 0.3f * std::abs (std::sin ((float) frame * 0.1f + (float) t)));

            // Each track triggers once in 15 frames, on its own remainder, so the flashes are
            // spread over frames instead of falling together. At frame 47 only track 2 fires, with
            // slice 47 / 15 = 3.
            if (frame % 15 == t % 15)
            {
                p.getEngine().triggerCount[t].fetch_add (1);
                p.getEngine().lastSlice[t].store ((frame / 15) % 16);
            }
        }

        // The clock starts after the simulated engine values are stored, so only the views' own
        // work is measured.
        const auto start = Clock::now();

        for (auto& lane : lanes)
        {
            lane->tick();
            paintRegion (laneImage, *lane, lane->miniatureArea().expanded (2.0f, 0.0f).getSmallestIntegerContainer());
            paintRegion (laneImage, *lane, lane->meterWell().getSmallestIntegerContainer());
        }

        view.tick();
        const auto a = view.waveArea();
        // The play-head is read after the tick, so the strip follows the new position. It reaches
        // 17 pixels to the left and 5 to the right: an xp of 100 covers 83 to 105.
        const float xp = a.getX() + view.playhead * a.getWidth();
        paintRegion (viewImage, view,
                     juce::Rectangle<float> (xp - 17.0f, 0.0f, 22.0f, 99.0f).getSmallestIntegerContainer());
        // A negative slice means no band is lit and nothing more is painted. Otherwise the band is
        // a sixteenth of the wave wide plus one pixel, so slice 4 starts a quarter of the way
        // along.
        const auto slice = view.flashSlice;
        if (slice >= 0)
            paintRegion (viewImage, view,
                         juce::Rectangle<float> (a.getX() + a.getWidth() * (float) slice / 16.0f, a.getY(),
                                                 a.getWidth() / 16.0f + 1.0f, a.getHeight())
                             .getSmallestIntegerContainer());

        const auto middle = Clock::now();

        // No tick runs here, so the second figure is painting alone, in the same state the partial
        // paint has just drawn.
        for (auto& lane : lanes)
            paintRegion (laneImage, *lane, lane->getLocalBounds());
        paintRegion (viewImage, view, view.getLocalBounds());

        const auto end = Clock::now();
        moved.push_back (std::chrono::duration<double, std::milli> (middle - start).count());
        full.push_back (std::chrono::duration<double, std::milli> (end - middle).count());
    }

    const auto m = summarise (moved), f = summarise (full);
    std::printf ("animation frame, 8 lanes + waveform view, %d frames (ms)\n", frames);
    std::printf ("%-32s mean %7.3f  p99 %7.3f\n", "tick + paint of what moved", m.mean, m.p99);
    std::printf ("%-32s mean %7.3f  p99 %7.3f\n", "full repaint of the nine", f.mean, f.p99);
    return 0;
}

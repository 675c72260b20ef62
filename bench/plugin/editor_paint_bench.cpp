// Full paints of the main window (its own layers and every child) into an
// image at the default and the largest size: the cost of a first show or a
// resize, and the window's own layers alone. Then animation frames while eight tracks play: the frame callback,
// and one paint of what it marked for repainting. Prints the mean and the
// 99th percentile; never fails.
#include "consent/TermsRecord.h"
#include "editor/TarvonixLoopsEditor.h"
#include "PlayingLoops.h"
#include "TimingFigures.h"
#include "tests/support/ProcessorTestAccess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void measure (TarvonixLoopsEditor& editor, int width, int height, int paints, bool ownLayersOnly)
{
    editor.setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    std::vector<double> ms;
    ms.reserve ((size_t) paints);

    for (int i = 0; i < paints + 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (image);

            if (ownLayersOnly)
                editor.paint (g);
            else
                editor.paintEntireComponent (g, true);
        }
        const auto end = std::chrono::steady_clock::now();

        if (i >= 5) // the first paints warm the glyph caches
            ms.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }

    const auto f = summarise (ms);
    std::printf ("%s %4d x %4d: mean %7.3f ms, p99 %7.3f ms over %d paints\n",
                 ownLayersOnly ? "window layers only" : "full paint        ", width, height, f.mean, f.p99, paints);
}
} // namespace

namespace
{
// Stands in for the window's peer: collects what the children ask to repaint.
struct DirtyRegions final : juce::CachedComponentImage
{
    explicit DirtyRegions (juce::RectangleList<int>& target) : dirty (target) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add ({ 0, 0, 1 << 16, 1 << 16 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& dirty;
};

void measureAnimation (TarvonixLoopsProcessor& processor, TarvonixLoopsEditor& editor, int frames)
{
    editor.setSize (1280, 800);
    editor.setVisible (true); // repaints travel only through visible components
    juce::Image image (juce::Image::ARGB, 1280, 800, true);
    auto& engine = processor.getEngine();
    ProcessorTestAccess::setTermsAccepted (processor, true);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        processor.clearTrack (t);
        auto& record = ProcessorTestAccess::trackRecord (processor, t);
        record.type = "lib";
        record.name = "Loop " + juce::String (t + 1);
        engine.setTrackLoop (t, playingLoop (t));
    }

    engine.playing.store (true);
    std::vector<double> ms;
    double area = 0.0;

    for (int frame = 0; frame < frames + 5; ++frame)
    {
        for (int t = 0; t < tvl::numTracks; ++t)
        {
            engine.playheadFraction[t].store (std::fmod ((float) frame / 240.0f + 0.1f * (float) t, 1.0f));
            engine.trackPeak[t].store (0.3f + 0.3f * std::abs (std::sin ((float) frame * 0.1f + (float) t)));
            engine.currentStep[t].store ((frame / 8) % 16);

            if (frame % 8 == t % 8)
            {
                engine.triggerCount[t].fetch_add (1);
                engine.lastSlice[t].store ((frame / 8) % 16);
            }
        }

        juce::RectangleList<int> dirty;
        const auto start = std::chrono::steady_clock::now();
        editor.setCachedComponentImage (new DirtyRegions (dirty));
        dirty.clear(); // installing it asked for a whole repaint
        editor.animateFrame();
        editor.setCachedComponentImage (nullptr);

        if (! dirty.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            editor.paintEntireComponent (g, true);
        }

        const auto end = std::chrono::steady_clock::now();

        if (frame >= 5)
        {
            ms.push_back (std::chrono::duration<double, std::milli> (end - start).count());
            for (const auto& r : dirty)
                area += (double) r.getIntersection (editor.getLocalBounds()).getWidth()
                    * r.getIntersection (editor.getLocalBounds()).getHeight();
        }
    }

    const auto f = summarise (ms);
    std::printf ("animation frame, 8 tracks playing: mean %7.3f ms, p99 %7.3f ms over %d frames, "
                 "%.1f %% of the window repainted on average\n",
                 f.mean, f.p99, frames, 100.0 * area / ((double) frames * 1280.0 * 800.0));
}
} // namespace

int main (int argc, char** argv)
{
    // A private home: no terms record or settings of the real user are touched.
    const auto home = juce::File::createTempFile ("bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const int paints = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;

    {
        const juce::ScopedJuceInitialiser_GUI gui;
        // The main view as it is used, not the one-time terms overlay.
        storeTermsAccepted();
        TarvonixLoopsProcessor processor;
        TarvonixLoopsEditor editor (processor);

        for (bool ownLayersOnly : { false, true })
        {
            measure (editor, 1280, 800, paints, ownLayersOnly);
            measure (editor, 2560, 1600, paints, ownLayersOnly);
        }

        measureAnimation (processor, editor, paints);
    }

    home.deleteRecursively();
    return 0;
}

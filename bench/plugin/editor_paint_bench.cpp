// Full paints of the main window (its own layers and every child) into an
// image at the default and the largest size: the cost of a first show or a
// resize. Prints the mean and the 99th percentile per paint; never fails.
#include "editor/TarvonixLoopsEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
    void measure (TarvonixLoopsEditor& editor, int width, int height, int paints)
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
                editor.paintEntireComponent (g, true);
            }
            const auto end = std::chrono::steady_clock::now();

            if (i >= 5) // the first paints warm the glyph caches
                ms.push_back (std::chrono::duration<double, std::milli> (end - start).count());
        }

        std::sort (ms.begin(), ms.end());
        double sum = 0.0;
        for (double v : ms)
            sum += v;

        const auto p99 = ms[std::min (ms.size() - 1, (size_t) (0.99 * (double) ms.size()))];
        std::printf ("full paint %4d x %4d: mean %7.3f ms, p99 %7.3f ms over %d paints\n",
                     width, height, sum / (double) ms.size(), p99, paints);
    }
}

int main (int argc, char** argv)
{
    // A private home: no terms record or settings of the real user are touched.
    const auto home = juce::File::createTempFile ("bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const int paints = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;

    {
        const juce::ScopedJuceInitialiser_GUI gui;
        TarvonixLoopsProcessor processor;
        TarvonixLoopsEditor editor (processor);

        measure (editor, 1280, 800, paints);
        measure (editor, 2560, 1600, paints);
    }

    home.deleteRecursively();
    return 0;
}

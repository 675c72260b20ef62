#pragma once

#include "engine/Audio.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The lowest and highest value of one pixel column of a waveform; the minimum
    is never above 0 and the maximum never below 0.
*/
struct OverviewColumn
{
    float minimum = 0.0f;
    float maximum = 0.0f;
};

using WaveformOverview = std::vector<OverviewColumn>;

/** The min/max outline of the audio's mono mix for this many pixel columns
    (always at least one column). Each column reads about 256 evenly spaced
    samples whatever the audio's length. Message thread (any thread is safe:
    it only reads the audio); allocates the result.
*/
WaveformOverview computeOverview (const tvl::Audio& audio, int columns);

/** The largest absolute value of the overview, at least 0.001, so a waveform can
    be drawn normalised to its own peak.
*/
float overviewPeak (const WaveformOverview& overview);

/** The closed outline of an overview, one column per pixel from x: along the
    maxima from left to right, back along the minima, around the line y = mid,
    scaled so the peak of the whole overview reaches amplitude pixels. Only the
    columns that fall within visibleLeft .. visibleRight (pixels, widened by two
    columns so the cut edges stay outside) are traced, so a repaint of a narrow
    strip builds a short path.
*/
juce::Path overviewOutline (const WaveformOverview& overview, float x, float mid, float amplitude, float visibleLeft,
                            float visibleRight);

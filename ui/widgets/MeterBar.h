#pragma once

#include "ui/ComponentLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The bar length of a linear gain as a fraction of a meter: -48 dBFS and below
    (and a gain that is not a finite number) give 0, 0 dBFS and above 1, linear in
    decibels between. Any thread. */
float meterFraction (float gain);

// The stereo output meter of the header: two bars with a falling peak mark, fed
// once per display frame. It draws in its own pixel size (no scale). Message thread only.
class MeterBar final : public juce::Component
{
public:
    MeterBar() = default;

    /** A louder input shows at once; the bar falls by 0.86 a frame and the peak mark
        by 0.01 of full scale a frame, never below the bar. Repaints only when a bar
        or a mark moved by a quarter of a pixel or more, so a silent meter costs
        nothing; returns whether it did. */
    bool setLevels (float left, float right);

    float level[2] {};
    float peak[2] {};
    float paintedFraction[4] {}; // bars, then marks, as last asked to be painted

    /** Draws what the parent shows beneath the meter, in meter coordinates. Once given, the
        meter draws it and its empty wells once into a layer and is opaque, so its repaints
        paint nothing of the parent. */
    void setBackdrop (Backdrop paintBeneath);

    void paint (juce::Graphics&) override;

private:
    void paintWells (juce::Graphics& g);

    Backdrop backdrop;
    ComponentLayer wells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterBar)
};

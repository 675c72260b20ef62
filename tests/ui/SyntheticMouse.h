#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Mouse events for calling a component's handlers directly, without a window.
struct SyntheticMouse
{
    explicit SyntheticMouse (juce::Component& c) : target (c) {}

    juce::MouseEvent at (juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1,
                         bool dragged = false) const
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                 juce::Time::getCurrentTime(), downPosition, downTime, clicks, dragged);
    }

    /** Presses at position; later drags of this gesture start there. */
    void press (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        downPosition = position;
        downTime = juce::Time (++gestures);
        target.mouseDown (at (position, mods));
    }

    void dragTo (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        target.mouseDrag (at (position, mods, 1, true));
    }

    void release (juce::Point<float> position) { target.mouseUp (at (position, {}, 1, true)); }

    juce::Component& target;
    juce::Point<float> downPosition;
    juce::Time downTime;
    juce::int64 gestures = 0;
};

/** The component painted at its own size into an ARGB image. */
inline juce::Image paintedImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** How many pixels of two images of one size differ at all. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;

    return count;
}

/** Runs the frames of an animation while going() holds, at most maxFrames: tick() runs
    one frame and says whether it asked for a repaint, paint() paints the component. Each
    frame that asked for none must paint what the last repainted one painted; returns how
    many frames were skipped. */
template <typename Tick, typename Paint, typename Going>
int skippedFramesPaintingTheSame (Tick&& tick, Paint&& paint, Going&& going, int maxFrames)
{
    auto lastRepainted = paint();
    int skipped = 0;

    for (int frame = 0; frame < maxFrames && going(); ++frame)
    {
        const bool asked = tick();
        const auto now = paint();

        if (asked)
        {
            lastRepainted = now;
            continue;
        }

        ++skipped;
        EXPECT_EQ (differingPixels (now, lastRepainted), 0) << "frame " << frame << " was skipped but paints otherwise";
    }

    return skipped;
}

/** Whether two colours differ by at most tolerance in each of red, green and blue. */
inline bool closeColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** How many pixels of area pass test. */
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test&& test)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;

    return count;
}

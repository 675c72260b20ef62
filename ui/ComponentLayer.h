#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An image of what a component shows beneath its moving parts, at the pixel scale it is
    painted at, drawn once and copied by each repaint. It is drawn again when the component
    changes size or place in its parent (a backdrop taken from the parent moves with it),
    when the pixel scale changes, or after clear(). Message thread only.
*/
class ComponentLayer
{
public:
    /** Fills what g repaints of the component with the layer, drawing it first with draw
        (given the component's coordinates) when it is missing or out of date. */
    void fill (juce::Graphics& g, const juce::Component& component, const std::function<void (juce::Graphics&)>& draw);

    /** Brings the layer up to date for g's pixel scale, as fill() does, without filling. */
    const juce::Image& update (juce::Graphics& g, const juce::Component& component,
                               const std::function<void (juce::Graphics&)>& draw);

    /** The layer as fill() or update() last left it; null before. */
    const juce::Image& image() const noexcept { return layer; }

    /** Whether the last fill() or update() drew the layer again. */
    bool wasRedrawn() const noexcept { return redrawn; }

    void clear() { layer = {}; }

private:
    juce::Image layer;
    juce::Rectangle<int> place, parent;
    float pixelScale = 0.0f;
    bool redrawn = false;
};

/** Draws a parent's painting beneath a child into the child's graphics, in child coordinates;
    what a child over a backdrop is given. */
using Backdrop = std::function<void (juce::Graphics&)>;

/*
 * Keeps a component's static drawing as an image in physical pixels and redraws it only when its
 * size, scale or position no longer matches what was stored. Painting goes through fill, which
 * first has update refresh the image and then copies it into the caller's graphics.
 */
#include "ui/ComponentLayer.h"

const juce::Image& ComponentLayer::update (juce::Graphics& g, const juce::Component& component,
                                           const std::function<void (juce::Graphics&)>& draw)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At least one pixel, so an empty component still gets a valid image; 100 units at scale 1.25
    // give 125 pixels.
    const int w = juce::jmax (1, juce::roundToInt ((float) component.getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) component.getHeight() * scale));
    const auto* owner = component.getParentComponent();
    const auto where = component.getBoundsInParent();
    const auto around = owner != nullptr ? owner->getLocalBounds() : juce::Rectangle<int>();

    redrawn = layer.isNull() || layer.getWidth() != w || layer.getHeight() != h || pixelScale != scale || place != where
        || parent != around;

    if (redrawn)
    {
        layer = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics painter (layer);
        // Lets draw work in component units while the image holds physical pixels.
        painter.addTransform (juce::AffineTransform::scale (scale));
        draw (painter);
        pixelScale = scale;
        place = where;
        parent = around;
    }

    return layer;
}

void ComponentLayer::fill (juce::Graphics& g, const juce::Component& component,
                           const std::function<void (juce::Graphics&)>& draw)
{
    update (g, component, draw);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // As a rectangle filled with the layer, so only the rectangles repainted are copied.
    g.setFillType (juce::FillType (layer, juce::AffineTransform::scale (1.0f / scale)));
    // The inverse scale in the fill undoes the enlargement: at scale 2, a 200-pixel layer covers
    // 100 units, pixel for pixel.
    g.fillRect (component.getLocalBounds());
}

#include "ui/widgets/MeterBar.h"

#include "ui/LoopsLookAndFeel.h"

#include <cmath>

namespace
{
constexpr float floorDb = 48.0f;
constexpr float logGuard = 0.000001f; // keeps log10 finite for silence
constexpr float levelFall = 0.86f;    // a frame
constexpr float peakFall = 0.01f;     // of full scale, a frame
constexpr float corner = 1.5f;
constexpr float pixelStep = 0.25f; // smaller moves are not worth a repaint
} // namespace

float meterFraction (float gain)
{
    // Silence, and anything the clamp would pass through as NaN.
    if (! (std::isfinite (gain) && gain > 0.0f))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (gain + logGuard) + floorDb) / floorDb);
}

bool MeterBar::setLevels (float left, float right)
{
    const float input[2] { left, right };
    bool moved = false;

    for (int i = 0; i < 2; ++i)
    {
        level[i] = juce::jmax (level[i] * levelFall, input[i]);
        peak[i] = juce::jmax (peak[i] - peakFall, level[i]);

        const float fractions[2] { meterFraction (level[i]), meterFraction (peak[i]) };

        for (int k = 0; k < 2; ++k)
        {
            auto& painted = paintedFraction[2 * k + i];

            // Reaching the empty end always counts, so a falling bar does not stop short of it.
            if (std::abs (fractions[k] - painted) * (float) juce::jmax (1, getWidth()) >= pixelStep
                || (fractions[k] == 0.0f && painted != 0.0f))
            {
                painted = fractions[k];
                moved = true;
            }
        }
    }

    if (moved)
        repaint();

    return moved;
}

void MeterBar::setBackdrop (Backdrop paintBeneath)
{
    backdrop = std::move (paintBeneath);
    wells.clear();
    setOpaque (backdrop != nullptr);
}

void MeterBar::paintWells (juce::Graphics& g)
{
    const float h = (float) (getHeight() - 2) / 2.0f;
    const float w = (float) getWidth();

    if (backdrop != nullptr)
    {
        juce::Graphics::ScopedSaveState saved (g);
        backdrop (g);
    }

    g.setColour (palette::field);

    for (int i = 0; i < 2; ++i)
        g.fillRoundedRectangle (0.0f, (float) i * (h + 2.0f), w, h, corner);
}

void MeterBar::paint (juce::Graphics& g)
{
    const float h = (float) (getHeight() - 2) / 2.0f;
    const float w = (float) getWidth();
    juce::ColourGradient gradient (palette::goldDark, 0.0f, 0.0f, palette::coral, w, 0.0f, false);
    gradient.addColour (0.75, palette::gold);
    gradient.addColour (0.92, palette::cream);

    // Both wells come before either bar: a bar never reaches the other well.
    if (backdrop != nullptr)
        wells.fill (g, *this, [this] (juce::Graphics& layer) { paintWells (layer); });
    else
        paintWells (g);

    for (int i = 0; i < 2; ++i)
    {
        const float y = (float) i * (h + 2.0f);

        g.setGradientFill (gradient);
        g.fillRoundedRectangle (0.0f, y, juce::jmax (0.0f, w * meterFraction (level[i])), h, corner);

        g.setColour (palette::cream.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (w * meterFraction (peak[i]) - 1.0f, y, 1.5f, h);
    }
}

/*
 * Draws the song order as a row of lettered boxes and turns clicks on them into a new order.
 * Painting and hit testing both read the order afresh and place every box through itemBounds, so
 * what is drawn and what reacts stay in step. An edit changes a local list, hands the whole of it
 * to setChain and then asks for a repaint.
 */
#include "editor/ChainView.h"

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/LoopsLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr float firstItemX = 66.0f;
constexpr float itemWidth = 22.0f;
constexpr float itemHeight = 20.0f;
constexpr float itemGap = 3.0f;
constexpr float captionWidth = 62.0f;
constexpr juce::uint8 itemFillAlpha = 0x38;
} // namespace

ChainView::ChainView (TarvonixLoopsProcessor& p) : loopsProcessor (p)
{
    setHint (*this,
             juce::String::fromUTF8 ("Ordem da música (modo SONG): + adiciona o padrão atual · clique num "
                                     "item para removê-lo · botão direito limpa"));
}

// Boxes advance by width plus gap and are centred on the height. At scale 1, index 2 starts at 66
// + 2 * 25 = 116. The index may equal the entry count, which gives the place of the "+" box.
juce::Rectangle<float> ChainView::itemBounds (int index) const
{
    const float s = scale;
    return { firstItemX * s + (float) index * (itemWidth * s + itemGap * s), (float) getHeight() * 0.5f - 10.0f * s,
             itemWidth * s, itemHeight * s };
}

juce::Rectangle<float> ChainView::addBoxBounds() const
{
    return itemBounds ((int) loopsProcessor.getChain (track).size());
}

void ChainView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // Announced even when the order was already empty.
        loopsProcessor.setChain (track, {});
        repaint();
        return;
    }

    auto list = loopsProcessor.getChain (track);
    const auto p = e.position;
    const auto add = itemBounds ((int) list.size());

    // The same condition as in paint, so a hidden "+" cannot be clicked: a full order or a box
    // past the right edge takes no new entry.
    if ((int) list.size() < tvl::maxChainLength && fits (add) && add.contains (p))
    {
        list.push_back (
            std::clamp ((int) loopsProcessor.getEngine().activeSlot[track & 7].load(), 0, tvl::numSlots - 1));
        loopsProcessor.setChain (track, std::move (list));
        repaint();
        return;
    }

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto item = itemBounds ((int) i);

        // Boxes run left to right, so once one does not fit, none after it can.
        if (! fits (item))
            return;

        if (item.contains (p))
        {
            // Removal goes by position, so other entries with the same slot stay. The return
            // matters: the list has been moved from and must not be walked further.
            list.erase (list.begin() + (std::ptrdiff_t) i);
            loopsProcessor.setChain (track, std::move (list));
            repaint();
            return;
        }
    }
}

void ChainView::paint (juce::Graphics& g)
{
    const float s = scale;
    const bool song = loopsProcessor.getEngine().songMode.load();

    g.setColour (song ? palette::gold : palette::mutedText);
    g.setFont (uiFont (9.5f * s, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.drawText ("ORDEM", juce::Rectangle<float> (0.0f, 0.0f, captionWidth * s, (float) getHeight()),
                juce::Justification::centredLeft, false);

    const auto list = loopsProcessor.getChain (track);
    const auto colour = trackColours[track & 7];
    g.setFont (uiFont (11.0f * s, juce::Font::bold));

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto item = itemBounds ((int) i);

        if (! fits (item))
            break;

        g.setColour (colour.withAlpha (itemFillAlpha));
        g.fillRoundedRectangle (item, 4.0f * s);
        g.setColour (colour);
        g.drawRoundedRectangle (item, 4.0f * s, 1.0f);
        // Slots count from 0 and show as letters, so slot 2 reads "C".
        g.drawText (juce::String::charToString ((juce::juce_wchar) ('A' + list[i])), item, juce::Justification::centred,
                    false);
    }

    const auto add = itemBounds ((int) list.size());

    if ((int) list.size() < tvl::maxChainLength && fits (add))
    {
        g.setColour (palette::border.brighter (0.3f));
        g.drawRoundedRectangle (add, 4.0f * s, 1.0f);
        g.setColour (palette::gold);
        g.setFont (uiFont (13.0f * s, juce::Font::bold));
        g.drawText ("+", add, juce::Justification::centred, false);
    }
}

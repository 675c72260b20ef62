/*
 * Holds one copy of the order, which painting and hit testing both read and which show replaces. A
 * click first fetches the current order, then changes a copy of the list and gives it to edit,
 * which stores it, reports it and repaints. Drawing and clicking share itemBounds and fits, so
 * what is drawn is also what can be hit.
 */
#include "ui/widgets/ChainView.h"

#include "engine/Sizes.h"
#include "ui/LoopsLookAndFeel.h"

namespace
{
constexpr float firstItemX = 66.0f;
constexpr float itemWidth = 22.0f;
constexpr float itemHeight = 20.0f;
constexpr float itemGap = 3.0f;
constexpr float captionWidth = 62.0f;
constexpr juce::uint8 itemFillAlpha = 0x38;
} // namespace

ChainView::ChainView()
{
    setHint (*this,
             juce::String::fromUTF8 ("Ordem da música (modo SONG): + adiciona o padrão atual · clique num "
                                     "item para removê-lo · botão direito limpa"));
}

void ChainView::show (SongOrder newShown)
{
    // A field added to SongOrder must be compared here too, or a change in it alone would never be
    // painted.
    if (newShown.track == shown.track && newShown.slots == shown.slots && newShown.activeSlot == shown.activeSlot
        && newShown.songMode == shown.songMode)
        return;

    shown = std::move (newShown);
    repaint();
}

void ChainView::edit (std::vector<int> slots)
{
    // Stored before the callback: if onEdit leads straight back to show with the same order,
    // nothing differs and it returns early.
    shown.slots = slots;

    if (onEdit)
        onEdit (shown.track, std::move (slots));

    repaint();
}

juce::Rectangle<float> ChainView::itemBounds (int index) const
{
    // At scale 1 entries are 25 pixels apart, so entry 2 spans 116 to 138. The 10 is half of
    // itemHeight and centres the box; change them together.
    const float s = scale;
    return { firstItemX * s + (float) index * (itemWidth * s + itemGap * s), (float) getHeight() * 0.5f - 10.0f * s,
             itemWidth * s, itemHeight * s };
}

juce::Rectangle<float> ChainView::addBoxBounds() const
{
    // Gives the position even when the order is full or the box passes the right edge, where it is
    // not drawn.
    return itemBounds ((int) shown.slots.size());
}

void ChainView::mouseDown (const juce::MouseEvent& e)
{
    if (orderNow)
        show (orderNow (shown.track));

    if (e.mods.isRightButtonDown())
    {
        // Announced even when the order was already empty.
        edit ({});
        return;
    }

    auto list = shown.slots;
    const auto p = e.position;
    const auto add = itemBounds ((int) list.size());

    // Must match the condition in paint. On a full order the click goes on to the entries below.
    if ((int) list.size() < tvl::maxChainLength && fits (add) && add.contains (p))
    {
        list.push_back (shown.activeSlot);
        edit (std::move (list));
        return;
    }

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto item = itemBounds ((int) i);

        // Entries run left to right, so the first that does not fit ends the search: a width of
        // 150 shows entries 0 to 2, as entry 3 would end at 163.
        if (! fits (item))
            return;

        if (item.contains (p))
        {
            // Removes by position, since the same slot may stand in the order several times.
            list.erase (list.begin() + (std::ptrdiff_t) i);
            edit (std::move (list));
            return;
        }
    }
}

void ChainView::paint (juce::Graphics& g)
{
    const float s = scale;
    const bool song = shown.songMode;

    g.setColour (song ? palette::gold : palette::mutedText);
    g.setFont (uiFont (9.5f * s, juce::Font::bold).withExtraKerningFactor (0.08f));
    g.drawText ("ORDEM", juce::Rectangle<float> (0.0f, 0.0f, captionWidth * s, (float) getHeight()),
                juce::Justification::centredLeft, false);

    const auto& list = shown.slots;
    // The mask keeps the index in 0 to 7, so track 8 takes the colour of track 0.
    const auto colour = trackColours[shown.track & 7];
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
        // Slots count from 0: slot 0 reads A, slot 2 reads C.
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

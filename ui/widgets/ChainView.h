#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** What the song order strip shows: the track, the pattern slots it walks through
    in song mode, its active slot (the one "+" appends) and whether song mode is on.
*/
struct SongOrder
{
    int track = 0;
    std::vector<int> slots;
    int activeSlot = 0;
    bool songMode = false;
};

// The song order strip of the selected track. "+" appends the active pattern, a
// click on an item removes it, a right click empties the order; each edit goes out
// through onEdit and is shown at once, before the song announces it. Message
// thread only.
class ChainView final : public juce::Component
{
public:
    ChainView();

    /** Shows the order as it stands now, repainting when it changed; the editor
        hands it on every change message of the processor. */
    void show (SongOrder newShown);

    /** Where entry index sits (for the current scale and height). */
    juce::Rectangle<float> itemBounds (int index) const;
    /** The "+" box: the place right after the last entry. */
    juce::Rectangle<float> addBoxBounds() const;

    float scale = 1.0f;
    /** The track's whole new order. */
    std::function<void (int track, std::vector<int> slots)> onEdit;
    /** Asked at each click for the order as it stands now, so an edit never builds on
        an order or active slot changed since the last change message. Unset, the
        strip keeps what it was shown. */
    std::function<SongOrder (int track)> orderNow;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    // Entries and the "+" box that pass the right edge are neither drawn nor clickable.
    bool fits (juce::Rectangle<float> r) const { return r.getRight() <= (float) getWidth(); }
    void edit (std::vector<int> slots);

    SongOrder shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainView)
};

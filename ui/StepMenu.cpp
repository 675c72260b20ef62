/*
 * Turns one step into a popup menu and a chosen menu id back into an edit of that step. Both
 * halves share the id bases: an id is a base plus the value itself, so the edit recovers the value
 * by subtraction and needs no lookup table. Neither half shows the menu or keeps any state.
 */
#include "ui/StepMenu.h"
#include "library/Utf8Text.h"

#include "ui/StepDefaults.h"

namespace
{
using tvl::utf8;

constexpr int probabilities[] = { 100, 75, 50, 25 };
// Offered values only; a step set to another velocity, such as 90 after a drag, shows no tick in
// its submenu.
constexpr int velocities[] = { 127, 100, 70, 40 };
constexpr int ratchetChoices = 4;
} // namespace

juce::PopupMenu buildStepMenu (const tvl::Pattern& pattern, int step, int sliceCount)
{
    juce::PopupMenu menu;

    if (step < 0 || step >= tvl::maxSteps)
        return menu;

    const auto& s = pattern.steps[(size_t) step];
    menu.addSectionHeader ("Passo " + juce::String (step + 1));

    juce::PopupMenu slices;
    for (int k = 0; k < sliceCount; ++k)
        slices.addItem (StepMenuId::sliceBase + k, "Fatia " + juce::String (k + 1), true, s.on && s.slice == k);
    // Enabled even for a step that is off, unlike the settings below, because choosing a slice
    // also switches the step on.
    menu.addSubMenu ("Fatia", slices, true);

    menu.addItem (StepMenuId::reverse, utf8 ("Reverso (tocar de tr\xc3\xa1s para frente)"), s.on, s.reverse);

    juce::PopupMenu ratchets;
    for (int r = 1; r <= ratchetChoices; ++r)
        ratchets.addItem (StepMenuId::ratchetBase + r,
                          r == 1 ? juce::String ("Normal")
                                 : juce::String (r) + utf8 ("\xc3\x97 (repeti\xc3\xa7\xc3\xa3o)"),
                          s.on, s.ratchet == r);
    menu.addSubMenu ("Ratchet / stutter", ratchets, s.on);

    juce::PopupMenu chances;
    for (int p : probabilities)
        chances.addItem (StepMenuId::probabilityBase + p, juce::String (p) + " %", s.on, s.probability == p);
    menu.addSubMenu ("Probabilidade", chances, s.on);

    juce::PopupMenu forces;
    for (int v : velocities)
        forces.addItem (StepMenuId::velocityBase + v, juce::String (v), s.on, s.velocity == v);
    menu.addSubMenu (utf8 ("For\xc3\xa7"
                           "a"),
                     forces, s.on);

    menu.addSeparator();
    menu.addItem (StepMenuId::toggle, s.on ? "Desligar passo" : "Ligar passo", true, false);
    return menu;
}

bool applyStepMenuResult (tvl::Pattern& pattern, int step, int result, int defaultSlice)
{
    if (step < 0 || step >= tvl::maxSteps)
        return false;

    auto& s = pattern.steps[(size_t) step];

    // The ranges are open upwards, so they are tested from the highest base down: 1003 is slice 3,
    // 470 velocity 70 and 275 probability 75. Testing probability first would swallow the
    // velocities.
    if (result >= StepMenuId::sliceBase)
    {
        // The step's velocity, ratchet, chance and direction stay as they were.
        s.on = true;
        s.slice = result - StepMenuId::sliceBase;
    }
    else if (result == StepMenuId::reverse)
    {
        s.reverse = ! s.reverse;
    }
    else if (result == StepMenuId::toggle)
    {
        if (s.on)
            s.on = false; // the other fields stay for when it comes back
        else
            s = newStepWithSlice (defaultSlice);
    }
    else if (result > StepMenuId::ratchetBase && result <= StepMenuId::ratchetBase + ratchetChoices)
    {
        // 101 to 104 give 1 to 4; the bare base is no choice and falls through to false.
        s.ratchet = result - StepMenuId::ratchetBase;
    }
    else if (result >= StepMenuId::velocityBase)
    {
        s.velocity = result - StepMenuId::velocityBase;
    }
    else if (result >= StepMenuId::probabilityBase)
    {
        s.probability = result - StepMenuId::probabilityBase;
    }
    else
    {
        return false;
    }

    return true;
}

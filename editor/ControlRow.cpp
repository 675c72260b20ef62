/*
 * Puts a row on its button in two passes: text, hint, accent and action once, then lit, colour and
 * enabled for each state handed in.
 */
#include "editor/ControlRow.h"

#include "ui/LoopsLookAndFeel.h"

void applyControlRow (juce::Button& button, const ControlRow& row)
{
    if (row.text.isNotEmpty())
        button.setButtonText (row.text);

    setHint (button, row.hint);

    if (! row.accent.isTransparent())
        setAccent (button, row.accent);

    button.onClick = row.action;
}

void applyControlState (juce::Button& button, const ControlRow& row, const ControlState& state)
{
    if (row.lit)
    {
        const bool on = row.lit (state);

        // Group id 0 means no radio group, so only there is an off state written.
        if (on || button.getRadioGroupId() == 0)
            button.setToggleState (on, juce::dontSendNotification);
    }

    if (row.followsTrackColour)
        setAccent (button, state.trackColour);

    if (row.enabled)
        button.setEnabled (row.enabled (state));
}

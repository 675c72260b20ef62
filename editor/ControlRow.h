#pragma once

#include "editor/TrackControlState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What the refresh reads once for every control's lit and enabled state. */
struct ControlState
{
    TrackControlState track;
    juce::Colour trackColour;
    int scene = -1; // the header scene every track plays, or -1
    bool songMode = false;
    bool canUndo = false;
    bool canRedo = false;
};

/** One button of the editor: its text, hint and accent, what a click does, and
    when the refresh enables or lights it. An empty enabled or lit leaves that
    state alone; a radio button is only ever lit, its group turns the others off.
*/
struct ControlRow
{
    juce::String text; // empty for a member button, whose name is its text
    juce::String hint;
    juce::Colour accent; // transparent: the button keeps the look-and-feel's
    std::function<void()> action;
    std::function<bool (const ControlState&)> enabled {};
    std::function<bool (const ControlState&)> lit {};
    bool followsTrackColour = false; // the refresh gives it the selected track's colour
};

/** A row and the button it was given to. */
struct BoundControl
{
    juce::Button* button = nullptr;
    ControlRow row;
};

/** Gives the button the row's text, hint, accent and action. Message thread. */
void applyControlRow (juce::Button& button, const ControlRow& row);

/** Sets what the row's lit, enabled and colour say for this state, without
    running its action. Message thread.
*/
void applyControlState (juce::Button& button, const ControlRow& row, const ControlState& state);

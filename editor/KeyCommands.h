#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What a key of the editor's keyboard shortcuts asks for. */
enum class KeyCommand
{
    none,
    togglePlay,
    undo,
    redo,
    selectTrack,
    vary,
    previousPattern,
    nextPattern,
    clearPattern
};

struct KeyAction
{
    KeyCommand command = KeyCommand::none;
    int track = -1; // 0..7 for selectTrack
};

/** The shortcut a key press stands for, tried in a fixed order where the first
    match decides; none for every other key. Any thread; pure.
*/
KeyAction keyActionFor (const juce::KeyPress& key);

/** The keys a command's shortcut is named by in the hints, such as "Ctrl/Cmd+Z";
    empty for none. Any thread.
*/
juce::String shortcutKeys (KeyCommand command);

/** Every shortcut with what it does, in one line for the About text:
    "Atalhos: Espaço = tocar/parar · ...". Any thread.
*/
juce::String shortcutsParagraph();

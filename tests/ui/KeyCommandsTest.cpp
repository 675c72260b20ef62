/*
 * Feeds key presses to keyActionFor and compares the command, plus the track for number keys. The
 * function takes a key and returns plain data, so no editor or focus is involved. The rows that
 * expect none matter as much as the others: they keep the editor from taking keys it has no use
 * for.
 */
#include "editor/KeyCommands.h"

#include <gtest/gtest.h>

namespace
{
// The character serves as both key code and text, as when a printable key is typed.
juce::KeyPress typed (juce::juce_wchar c, int mods = 0)
{
    return juce::KeyPress ((int) c, juce::ModifierKeys (mods), c);
}

// Text character 0, for keys that type nothing, such as the arrows, and for shortcuts with ctrl.
juce::KeyPress code (int keyCode, int mods = 0)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (mods), 0);
}
} // namespace

TEST (KeyCommands, TableInOrderWithModifiers)
{
    using M = juce::ModifierKeys;
    const int ctrl = M::ctrlModifier | M::commandModifier; // as a Linux or Windows key event carries it

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        KeyCommand command;
        // Counted from 0, so key 3 means track 2. The -1 only fills the column for the other
        // commands.
        int track;
    };

    // Letters match in either case, and shift is accepted for V but not for space or the arrows.
    // Redo has several forms, ctrl shift z and ctrl y with or without shift. Digits end at 8, so 9
    // and 0 do nothing.
    const Case cases[] = {
        { "space", typed (' '), KeyCommand::togglePlay, -1 },
        { "shift space", typed (' ', M::shiftModifier), KeyCommand::none, -1 },
        { "ctrl space", typed (' ', ctrl), KeyCommand::none, -1 },
        { "alt space", typed (' ', M::altModifier), KeyCommand::none, -1 },
        { "ctrl z", code ('Z', ctrl), KeyCommand::undo, -1 },
        { "ctrl z lower", code ('z', ctrl), KeyCommand::undo, -1 },
        { "ctrl shift z", code ('Z', ctrl | M::shiftModifier), KeyCommand::redo, -1 },
        { "ctrl y", code ('Y', ctrl), KeyCommand::redo, -1 },
        { "ctrl shift y", code ('y', ctrl | M::shiftModifier), KeyCommand::redo, -1 },
        { "plain z", typed ('z'), KeyCommand::none, -1 },
        { "1", typed ('1'), KeyCommand::selectTrack, 0 },
        { "3", typed ('3'), KeyCommand::selectTrack, 2 },
        { "8", typed ('8'), KeyCommand::selectTrack, 7 },
        { "9", typed ('9'), KeyCommand::none, -1 },
        { "0", typed ('0'), KeyCommand::none, -1 },
        { "ctrl 1", typed ('1', ctrl), KeyCommand::none, -1 },
        { "v", typed ('v'), KeyCommand::vary, -1 },
        { "V", typed ('V', M::shiftModifier), KeyCommand::vary, -1 },
        { "ctrl v", typed ('v', ctrl), KeyCommand::none, -1 },
        { "left", code (juce::KeyPress::leftKey), KeyCommand::previousPattern, -1 },
        { "right", code (juce::KeyPress::rightKey), KeyCommand::nextPattern, -1 },
        { "shift left", code (juce::KeyPress::leftKey, M::shiftModifier), KeyCommand::none, -1 },
        { "ctrl right", code (juce::KeyPress::rightKey, ctrl), KeyCommand::none, -1 },
        { "delete", code (juce::KeyPress::deleteKey), KeyCommand::clearPattern, -1 },
        { "backspace", code (juce::KeyPress::backspaceKey), KeyCommand::clearPattern, -1 },
        { "ctrl delete", code (juce::KeyPress::deleteKey, ctrl), KeyCommand::none, -1 },
        { "a", typed ('a'), KeyCommand::none, -1 },
        { "return", code (juce::KeyPress::returnKey), KeyCommand::none, -1 },
    };

    for (const auto& c : cases)
    {
        const auto action = keyActionFor (c.key);
        EXPECT_EQ (action.command, c.command) << c.what;

        // The track has no meaning for other commands, so its value there is left open.
        if (c.command == KeyCommand::selectTrack)
        {
            EXPECT_EQ (action.track, c.track) << c.what;
        }
    }
}

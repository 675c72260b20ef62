/*
 * Maps one key press to an editor command by testing space, the command-key shortcuts, the typed
 * characters and the plain navigation keys in that order. It carries nothing out and keeps no
 * state.
 */
#include "editor/KeyCommands.h"

namespace
{
bool noModifier (const juce::ModifierKeys& m)
{
    return ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isCommandDown() && ! m.isAltDown();
}
} // namespace

KeyAction keyActionFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    // Ctrl on Windows and Linux, Cmd on a Mac.
    const bool command = mods.isCommandDown();

    if (code == juce::KeyPress::spaceKey && noModifier (mods))
        return { KeyCommand::togglePlay };

    if (command && (code == 'Z' || code == 'z'))
        return { mods.isShiftDown() ? KeyCommand::redo : KeyCommand::undo };

    if (command && (code == 'Y' || code == 'y'))
        return { KeyCommand::redo };

    if (! command)
    {
        // The typed character is compared instead of the key code, so a digit also counts on
        // layouts that need Shift for it. '3' gives track index 2.
        const auto typed = key.getTextCharacter();

        if (typed >= '1' && typed <= '8')
            return { KeyCommand::selectTrack, (int) (typed - '1') };

        if (typed == 'V' || typed == 'v')
            return { KeyCommand::vary };
    }

    // With a modifier held, arrows and delete keys match nothing and fall through to none.
    if (noModifier (mods))
    {
        if (code == juce::KeyPress::leftKey)
            return { KeyCommand::previousPattern };

        if (code == juce::KeyPress::rightKey)
            return { KeyCommand::nextPattern };

        if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
            return { KeyCommand::clearPattern };
    }

    return {};
}

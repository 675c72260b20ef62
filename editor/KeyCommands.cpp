/*
 * Keeps the keyboard shortcuts in one table that serves both for recognising keys and for the
 * texts that name them. keyActionFor runs the rows' match functions in table order, while
 * shortcutKeys and shortcutsParagraph read the same rows' words. A changed key therefore needs its
 * match function and its text edited together, in one row.
 */
#include "editor/KeyCommands.h"

#include <iterator>

namespace
{
bool noModifier (const juce::ModifierKeys& m)
{
    // Ctrl and Cmd are tested apart because they are different keys on a Mac; elsewhere JUCE
    // treats them as one.
    return ! m.isShiftDown() && ! m.isCtrlDown() && ! m.isCommandDown() && ! m.isAltDown();
}

// Ctrl on Windows and Linux, Cmd on a Mac.
bool isCommand (const juce::KeyPress& key)
{
    return key.getModifiers().isCommandDown();
}

bool isLetter (const juce::KeyPress& key, char upper)
{
    // Accepts the key code in either case: for 'Z' the second test gives 90 - 65 + 97 = 122, which
    // is 'z'.
    return key.getKeyCode() == upper || key.getKeyCode() == upper - 'A' + 'a';
}

struct KeyRow
{
    KeyCommand command;
    const char* keys;     // as the hints and the About text name them
    // Appended without UTF-8 decoding, unlike the other two texts, so it must stay plain ASCII.
    const char* moreKeys; // other keys for it, named in the About text only
    const char* description;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    KeyAction (*match) (const juce::KeyPress&); // none when the key is not this row's
};

// Tried in this order, the first match deciding; also the About text's order.
const KeyRow keyRows[] = {
    { KeyCommand::togglePlay, "Espaço", nullptr, "tocar/parar",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          if (key.getKeyCode() == juce::KeyPress::spaceKey && noModifier (key.getModifiers()))
              return { KeyCommand::togglePlay };
          return {};
      } },
    { KeyCommand::undo, "Ctrl/Cmd+Z", nullptr, "desfazer",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          // This row comes before redo, so without the Shift test it would take Ctrl+Shift+Z as
          // well.
          if (isCommand (key) && isLetter (key, 'Z') && ! key.getModifiers().isShiftDown())
              return { KeyCommand::undo };
          return {};
      } },
    { KeyCommand::redo, "Ctrl/Cmd+Shift+Z", "Ctrl+Y", "refazer",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          if (isCommand (key) && ((isLetter (key, 'Z') && key.getModifiers().isShiftDown()) || isLetter (key, 'Y')))
              return { KeyCommand::redo };
          return {};
      } },
    { KeyCommand::selectTrack, "1–8", nullptr, "faixa",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          // The typed character counts, not the key code, so digits also work on layouts that need
          // Shift for them.
          const auto typed = key.getTextCharacter();

          // Characters map to zero-based tracks: '1' gives 0 and '8' gives 7.
          if (! isCommand (key) && typed >= '1' && typed <= '8')
              return { KeyCommand::selectTrack, (int) (typed - '1') };
          return {};
      } },
    { KeyCommand::vary, "V", nullptr, "variar",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          // Reading the character lets V work with Shift or Caps Lock, while Ctrl/Cmd+V is left
          // alone.
          const auto typed = key.getTextCharacter();

          if (! isCommand (key) && (typed == 'V' || typed == 'v'))
              return { KeyCommand::vary };
          return {};
      } },
    { KeyCommand::previousPattern, "←/→", nullptr, "padrão anterior/próximo",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          // One row answers for two commands, so the command returned may differ from the row's
          // own.
          if (noModifier (key.getModifiers()) && key.getKeyCode() == juce::KeyPress::leftKey)
              return { KeyCommand::previousPattern };

          if (noModifier (key.getModifiers()) && key.getKeyCode() == juce::KeyPress::rightKey)
              return { KeyCommand::nextPattern };
          return {};
      } },
    { KeyCommand::clearPattern, "Delete", nullptr, "limpar padrão",
      [] (const juce::KeyPress& key) -> KeyAction
      {
          const int code = key.getKeyCode();

          if (noModifier (key.getModifiers())
              && (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey))
              return { KeyCommand::clearPattern };
          return {};
      } },
};
} // namespace

KeyAction keyActionFor (const juce::KeyPress& key)
{
    // A row that does not match returns a default KeyAction, whose command is none, and the search
    // goes on.
    for (const auto& row : keyRows)
        if (const auto action = row.match (key); action.command != KeyCommand::none)
            return action;

    return {};
}

juce::String shortcutKeys (KeyCommand command)
{
    for (const auto& row : keyRows)
        if (row.command == command)
            return juce::String::fromUTF8 (row.keys);

    return {};
}

juce::String shortcutsParagraph()
{
    juce::StringArray entries;

    for (const auto& row : keyRows)
    {
        auto keys = juce::String::fromUTF8 (row.keys);

        // The redo entry becomes "Ctrl/Cmd+Shift+Z ou Ctrl+Y = refazer".
        if (row.moreKeys != nullptr)
            keys << " ou " << row.moreKeys;

        entries.add (keys + " = " + juce::String::fromUTF8 (row.description));
    }

    return "Atalhos: " + entries.joinIntoString (juce::String::fromUTF8 (" · ")) + ".";
}

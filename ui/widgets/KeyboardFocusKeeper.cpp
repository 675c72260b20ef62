#include "ui/widgets/KeyboardFocusKeeper.h"

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& c) : juce::ComponentMovementWatcher (&c), owner (c) {}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    detach();
}

void KeyboardFocusKeeper::detach()
{
    if (window != nullptr)
        window->removeKeyListener (this);

    window = nullptr;
}

void KeyboardFocusKeeper::componentPeerChanged()
{
    detach();
    auto* top = owner.getTopLevelComponent();

    if (top != &owner)
    {
        window = top;
        top->addKeyListener (this);
    }

    takeFocus();
}

void KeyboardFocusKeeper::componentVisibilityChanged()
{
    takeFocus();
}

void KeyboardFocusKeeper::takeFocus()
{
    if (owner.isShowing())
        owner.grabKeyboardFocus();
}

bool KeyboardFocusKeeper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // With the focus on the owner or inside it, the owner has had this key already.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && (focused == &owner || owner.isParentOf (focused)))
        return false;

    if (! owner.isShowing())
        return false;

    takeFocus();
    return owner.keyPressed (key);
}

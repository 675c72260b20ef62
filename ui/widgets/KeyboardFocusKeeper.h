#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the owner's shortcuts working while the window around it holds the
    keyboard focus itself, as a window does when it opens or when the system
    focuses it again: a key that reaches the window without having passed the
    owner is handed to the owner's keyPressed, which also takes the focus for
    the next keys. The owner also takes the focus whenever it becomes visible.
    Message thread.
*/
class KeyboardFocusKeeper final : private juce::ComponentMovementWatcher,
                                  private juce::KeyListener
{
public:
    explicit KeyboardFocusKeeper (juce::Component& owner);
    ~KeyboardFocusKeeper() override;

private:
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* target) override;

    void takeFocus();
    void detach();

    juce::Component& owner;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusKeeper)
};

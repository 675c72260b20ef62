#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Driving a real window under Xvfb: pointer moves and clicks through xdotool,
// and the popup menu a click opened.

inline bool xdotool (const juce::String& arguments)
{
    juce::ChildProcess child;
    return child.start ("xdotool " + arguments) && child.waitForProcessToFinish (5000) && child.getExitCode() == 0;
}

/** Moves the pointer to a screen position and clicks button (1 left, 3 right). */
inline bool clickAt (juce::Point<int> screen, int button)
{
    return xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y) + " click "
                    + juce::String (button));
}

/** The open menu's window: the first showing desktop component other than the one under test. */
inline juce::Component* menuWindow (const juce::Component& underTest)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &underTest && c->isShowing())
            return c;

    return nullptr;
}

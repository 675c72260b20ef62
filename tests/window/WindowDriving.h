#pragma once

#include "ui/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Driving a real window under Xvfb: pointer moves and clicks through xdotool,
// the popup menu a click opened, and waits until a window takes clicks.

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

/** Whether the X server shows the component's window, so that a click reaches it. */
inline bool isViewable (const juce::Component& c)
{
    // Without a window id xwininfo would wait for the user to pick a window.
    const auto id = (juce::pointer_sized_uint) c.getWindowHandle();
    juce::ChildProcess child;

    if (id == 0 || ! child.start ("xwininfo -id " + juce::String (id)))
        return false;

    if (! child.waitForProcessToFinish (5000))
    {
        child.kill();
        return false;
    }

    return child.readAllProcessOutput().contains ("IsViewable");
}

/** Dispatches messages until the component's window is viewable on the X server; says whether it is. */
inline bool waitUntilViewable (const juce::Component& c)
{
    return pumpMessagesUntil ([&c] { return isViewable (c); }, 5000);
}

/** Dispatches messages until a menu just found takes a click: viewable, and past the time in which
    the framework's menus ignore a button's release (that of the click that opened them). */
inline bool waitUntilMenuTakesClicks (const juce::Component& menu)
{
    constexpr juce::uint32 menuIgnoresReleasesMs = 250; // juce::PopupMenu's own figure
    const auto found = juce::Time::getMillisecondCounter();
    return pumpMessagesUntil (
        [&] { return juce::Time::getMillisecondCounter() - found > menuIgnoresReleasesMs && isViewable (menu); }, 5000);
}

/** Dispatches messages until everything posted before this call has been delivered: a menu's
    answer reaches its callback in a posted message once the menu has gone. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpMessagesUntil ([delivered] { return *delivered; }, 5000);
}

/** Pumps messages until ten display frames in a row made no new paint and asked for none.
    frameHook is the rig's frame callback, set for the wait and cleared after; paintCount
    says how many paints the rig has seen; frameAsks, when given, runs once a frame and
    says whether it asked for a repaint. */
inline bool waitForQuietFrames (std::function<void()>& frameHook, const std::function<int()>& paintCount,
                                const std::function<bool()>& frameAsks = {})
{
    constexpr int quietFramesNeeded = 10;
    int quietFrames = 0;
    int paintsSeen = paintCount();

    frameHook = [&]
    {
        const bool asked = frameAsks && frameAsks();
        const int paints = paintCount();
        quietFrames = asked || paints != paintsSeen ? 0 : quietFrames + 1;
        paintsSeen = paints;
    };

    const bool settled = pumpMessagesUntil ([&] { return quietFrames >= quietFramesNeeded; }, 5000);
    frameHook = nullptr;
    return settled;
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Whether the component shows and its desktop window is mapped on screen. JUCE's
    isShowing learns of a hidden window only from a window manager's iconic mark, so on
    X a window unmapped without one (no window manager, or one that never marks it)
    still counts as showing; there this asks the X server whether the window is viewable
    instead, one round trip as isShowing takes. Elsewhere it is isShowing. Message
    thread only. */
bool isOnScreen (const juce::Component& component);

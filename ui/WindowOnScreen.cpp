// The X declarations JUCE keeps behind this switch, for the one question it does not ask.
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/WindowOnScreen.h"

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

#if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return true;

    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // An unmapped window, or one inside an unmapped parent (a host's closed editor), is not viewable.
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(),
                                                               (::Window) peer->getNativeHandle(), &attributes)
        == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    return true;
#endif
}

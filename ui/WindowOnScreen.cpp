// The X declarations JUCE keeps behind this switch, for the one question it does not ask.
#if defined(__linux__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/WindowOnScreen.h"

bool isOnScreen (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
    // isShowing without its own round trip for the iconic mark: an iconified window is
    // unmapped, so the one question below covers it.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr)
        return false;

    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return component.isShowing();

    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // An unmapped window, or one inside an unmapped parent (a host's closed editor), is not viewable.
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(),
                                                               (::Window) peer->getNativeHandle(), &attributes)
        == 0)
        return component.isShowing();

    return attributes.map_state == IsViewable;
#else
    return component.isShowing();
#endif
}

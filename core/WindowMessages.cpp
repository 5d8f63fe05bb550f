/*
 * Drains the pending X11 events of the engine's render window and turns them into render-window
 * calls. A close request destroys the window, and a configure event reports a move or resize.
 * Focus, map and visibility events set the active and visible flags. Both loops stop as soon as
 * the window is closed, so no event is handled after a destroy.
 */
#include "core/WindowMessages.h"

#include <OgreRenderWindow.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

void HandleEvent(Ogre::RenderWindow* window, Display* display, const XEvent& event)
{
    switch (event.type) {
    case ClientMessage: {
        // The atom is looked up on each client message and compared with the message's first data
        // word.
        Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            window->destroy();
        break;
    }
    case ConfigureNotify:
        window->windowMovedOrResized();
        break;
    case FocusIn:
        window->setActive(true);
        break;
    case FocusOut:
        if (window->isDeactivatedOnFocusChange())
            window->setActive(false);
        break;
    case MapNotify:
        window->setActive(true);
        window->setVisible(true);
        break;
    case UnmapNotify:
        window->setActive(false);
        window->setVisible(false);
        break;
    case VisibilityNotify:
        window->setVisible(event.xvisibility.state != VisibilityFullyObscured);
        break;
    default:
        break;
    }
}

} // namespace

void PumpWindowMessages(Ogre::RenderWindow* window)
{
    if (!window || window->isClosed())
        return;
    Display* display = nullptr;
    window->getCustomAttribute("XDISPLAY", &display);
    Window xid = 0;
    window->getCustomAttribute("WINDOW", &xid);
    // Without the engine's display or window id there is nothing to poll.
    if (!display || !xid)
        return;
    XEvent event;
    while (!window->isClosed() &&
           XCheckWindowEvent(display, xid, StructureNotifyMask | VisibilityChangeMask | FocusChangeMask, &event))
        HandleEvent(window, display, event);
    // Client messages belong to no event mask.
    while (!window->isClosed() && XCheckTypedWindowEvent(display, xid, ClientMessage, &event))
        HandleEvent(window, display, event);
}

// Kept apart from the tests: the X11 headers' macros clash with GoogleTest's.
#include <X11/Xlib.h>

// What a desktop's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW.
bool SendWindowCloseRequest(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

// An X server's socket can appear a moment before it accepts clients, and a
// loaded machine makes that moment long: ask the server itself.
bool DisplayAcceptsClients(const char* name)
{
    Display* display = XOpenDisplay(name);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

/*
 * Reports whether Shift is held by opening a fresh X display connection on each call and reading
 * its key bitmap, unless a test has installed a replacement query.
 */
#include "platform/Keyboard.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace platform {
namespace {

bool QueryX11Shift()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    bool held = false;
    for (KeySym sym : {XK_Shift_L, XK_Shift_R}) {
        KeyCode code = XKeysymToKeycode(display, sym);
        // The keymap holds one bit per keycode, so keycode 50 is byte 6, bit 2.
        if (code && (keys[code / 8] & (1 << (code % 8))))
            held = true;
    }
    XCloseDisplay(display);
    return held;
}

ShiftQuery g_shiftQuery = nullptr;

} // namespace

bool IsShiftHeld()
{
    return g_shiftQuery ? g_shiftQuery() : QueryX11Shift();
}

void SetShiftQuery(ShiftQuery query)
{
    g_shiftQuery = query;
}

} // namespace platform

// Compiled into every test program: keeps the GL vendor library and driver
// loaded for the whole run. They are otherwise unloaded when the last window
// goes, and their own start-up allocations then show as leaks in modules the
// leak checker cannot name, so the suppressions of the GL libraries could
// not match them.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct PinGlDriver {
    PinGlDriver()
    {
        for (const char* library : {"libGLX_mesa.so.0", "libGL.so.1", "libGLX.so.0",
                                    "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
} g_pinGlDriver;

} // namespace

// cairo finds fonts through fontconfig, which knows "sans-serif" as an alias
// and keeps its configuration until FcFini.

#include "platform/drawing_fonts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <mutex>

namespace kova::platform {

const char SANS_SERIF_FAMILY[] = "sans-serif";

void release_font_caches_at_exit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
}

}  // namespace kova::platform

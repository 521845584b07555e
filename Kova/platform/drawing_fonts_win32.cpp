// cairo draws text with the system's own fonts (GDI). GDI has no generic
// family names, so the sans-serif font is asked for by name: Arial is part
// of every Windows, and GDI maps the name to a similar font where it lacks.

#include "platform/drawing_fonts.h"

#include <cairo.h>

#include <cstdlib>
#include <mutex>

namespace kova::platform {

const char SANS_SERIF_FAMILY[] = "Arial";

void release_font_caches_at_exit() {
    static std::once_flag once;
    std::call_once(once, [] { std::atexit([] { cairo_debug_reset_static_data(); }); });
}

}  // namespace kova::platform

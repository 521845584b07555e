#pragma once
// What the drawing library needs to know of the system's fonts.

namespace kova::platform {

// The family name under which the system offers a plain sans-serif font.
extern const char SANS_SERIF_FAMILY[];

// Hands the drawing library's font caches and font configuration back when
// the process ends, so that leak checkers see a clean exit. Call before
// drawing any text; calling it again does nothing.
void release_font_caches_at_exit();

}  // namespace kova::platform

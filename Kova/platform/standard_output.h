#pragma once
// What the program's progress output needs to know of its standard output.

namespace kova::platform {

// True when standard output is a terminal (on Windows: a console), where a
// reader watches the lines as they come; false for a file, a pipe or the
// null device.
bool standard_output_is_terminal() noexcept;

}  // namespace kova::platform

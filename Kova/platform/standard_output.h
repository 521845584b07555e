#pragma once
// What the program's progress output needs of its standard output.

#include <string_view>

namespace kova::platform {

// True when standard output is a terminal (on Windows: a console), where a
// reader watches the lines as they come; false for a file, a pipe or the
// null device.
bool standard_output_is_terminal() noexcept;

// Writes all of `text` to standard output, each line end as the platform's
// text streams write it, past the C library's buffers. A write that would
// block (a non-blocking pipe that is full) is waited for and tried again.
// Throws std::system_error with the system's reason when the output fails;
// how much of the text went out then is unknown.
void write_standard_output(std::string_view text);

}  // namespace kova::platform

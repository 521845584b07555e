// A console is a handle that GetConsoleMode accepts: the C run time's
// _isatty would also take the null device, which is a character device too.
// Writes go to the handle with WriteFile, each line end made CR LF as the
// C run time's text mode makes it: the run time's buffered stream would
// drop a block that a pipe in no-wait mode does not take and report nothing.

#include "platform/standard_output.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace kova::platform {

namespace {

[[noreturn]] void fail(DWORD error) {
    throw std::system_error(static_cast<int>(error), std::system_category(), "cannot write to standard output");
}

void write_all(HANDLE output, std::string_view bytes) {
    constexpr DWORD LARGEST = 0x10000000;
    DWORD chunk = LARGEST;
    DWORD pause = 0;
    while (!bytes.empty()) {
        if (chunk > bytes.size()) chunk = static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr)) fail(::GetLastError());
        if (written > 0) {
            bytes.remove_prefix(written);
            chunk = LARGEST;
            pause = 0;
            continue;
        }
        // A pipe in no-wait mode takes nothing while it lacks room for the
        // whole write: try less, down to one byte; then give the reader a
        // moment, a little longer each time, since such a pipe offers no
        // event to wait on.
        if (chunk > 1) {
            chunk /= 2;
            continue;
        }
        pause = pause < 50 ? pause + 1 : pause;
        ::Sleep(pause);
    }
}

}  // namespace

bool standard_output_is_terminal() noexcept {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void write_standard_output(std::string_view text) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) fail(ERROR_INVALID_HANDLE);
    std::string translated;
    translated.reserve(text.size() + text.size() / 16 + 8);
    for (const char c : text) {
        if (c == '\n') translated += '\r';
        translated += c;
    }
    write_all(output, translated);
}

}  // namespace kova::platform

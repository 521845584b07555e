// A console is a handle that GetConsoleMode accepts: the C run time's
// _isatty would also take the null device, which is a character device too.

#include "platform/standard_output.h"

#include <windows.h>

namespace kova::platform {

bool standard_output_is_terminal() noexcept {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace kova::platform

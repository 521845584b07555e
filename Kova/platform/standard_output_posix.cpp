// A terminal is what isatty says of file descriptor 1.

#include "platform/standard_output.h"

#include <unistd.h>

namespace kova::platform {

bool standard_output_is_terminal() noexcept { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace kova::platform

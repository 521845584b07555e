#pragma once
// Where the running program lies, and its standard streams.

#include <filesystem>

namespace kova::platform {

// Full path of the running program's executable file, links resolved.
// Throws std::filesystem::filesystem_error when it cannot be found.
std::filesystem::path executable_path();

// Opens each standard stream (input, output, error) that the process was
// started without on the null device, so that no file opened later takes
// its place. Call before any file is opened.
void open_missing_standard_streams() noexcept;

}  // namespace kova::platform

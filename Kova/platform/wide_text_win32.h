#pragma once
// UTF-8 inside the program, UTF-16 at the Windows calls: the conversions the
// Windows layers share. Only *_win32.cpp files include this.

#include <string>
#include <string_view>

namespace kova::platform {

// Throws std::system_error on text that is not valid UTF-8.
std::wstring to_wide(std::string_view utf8);

// Throws std::system_error on text that is not valid UTF-16.
std::string to_utf8(std::wstring_view wide);

}  // namespace kova::platform

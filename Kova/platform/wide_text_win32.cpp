// Conversions with the system's own converters; invalid input is an error,
// never silently replaced.

#include "platform/wide_text_win32.h"

#include <windows.h>

#include <limits>
#include <system_error>

namespace kova::platform {

namespace {

// The converters take lengths as int; a larger size would wrap, and a length of -1 would make them
// read on to a terminating null.
int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::system_error(ERROR_BUFFER_OVERFLOW, std::system_category(), "text too long to convert");
    }
    return static_cast<int>(size);
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    // The converter rejects a length of 0, so without this return empty text would be thrown as
    // invalid.
    if (utf8.empty()) return {};
    const int length = checked_length(utf8.size());
    // An output size of 0 only asks for the count of wide units: the 3 bytes of "€" give 1. The
    // explicit length keeps a terminator out of the count.
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (needed <= 0) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "invalid UTF-8 text");
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int length = checked_length(wide.size());
    // Counts bytes, not characters: a surrogate pair, 2 units, needs 4. An unpaired surrogate
    // makes this 0 and throws below.
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "invalid UTF-16 text");
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

}  // namespace kova::platform

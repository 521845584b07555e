#pragma once
// UTF-8, the text of the program, and UTF-16, the text of the Windows calls.
// For the Windows implementation files of this folder only.

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace kova::platform {

// Throws std::system_error for text that is not UTF-8: a path or name
// changed on the way would name something else.
inline std::wstring wide_text(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (count <= 0) {
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                "text is not UTF-8: '" + std::string(utf8) + "'");
    }
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), count);
    return wide;
}

// A lone surrogate, which no UTF-8 text can hold, becomes U+FFFD.
inline std::string utf8_text(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string utf8(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), count, nullptr, nullptr);
    return utf8;
}

}  // namespace kova::platform

// Windows takes the request's UTF-16 text itself. It is made absolute
// against the current folder and normalised the way Windows normalises any
// path ("." and ".." parts, "/" as a separator, doubled separators), then
// given the "\\?\" prefix so that every call takes it at any length, also
// below MAX_PATH-long folders. Only a NUL inside is refused: it would cut the
// text short in every call.
#include "platform/host_path.h"

#include <windows.h>

#include <cwchar>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::optional<HostPath> ToHostPath(std::basic_string_view<WChar> path) {
    if (path.find(WChar(0)) != std::basic_string_view<WChar>::npos) {
        return std::nullopt;
    }
    const std::wstring text(path);
    // Already a path that Windows takes without normalising.
    if (StartsWith(text, L"\\\\?\\") || StartsWith(text, L"\\\\.\\")) {
        return text;
    }
    const DWORD size = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return std::nullopt;
    }
    full.resize(length);
    // A trailing separator goes, except the one of a drive root.
    while (full.size() > 3 && full.back() == L'\\') {
        full.pop_back();
    }
    if (StartsWith(full, L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

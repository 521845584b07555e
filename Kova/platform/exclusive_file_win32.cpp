// The new file is created under a random name in the target's folder with
// CREATE_NEW, written, flushed to disk (FlushFileBuffers) and moved over the
// target with MoveFileExW (MOVEFILE_REPLACE_EXISTING, which replaces a link
// itself and refuses to replace a folder, and MOVEFILE_WRITE_THROUGH, which
// returns once the move is on disk). DeleteFileW removes a file or a link
// and refuses folders. Handles are not inheritable: the report tool that
// Kova starts gets none of them.

#include "platform/exclusive_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/wide_text_win32.h"

namespace kova::platform {
namespace {

[[noreturn]] void fail(DWORD error, const std::string& what, const std::string& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + path + "'");
}

// Creates a new file beside `target` under a name nothing uses.
HANDLE create_beside(const std::wstring& target, const std::string& path, std::wstring& name) {
    const auto separator = target.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
    const std::wstring file = separator == std::wstring::npos ? target : target.substr(separator + 1);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%08x.tmp", static_cast<unsigned>(random()));
        name = folder + L"." + file + suffix;
        const HANDLE handle =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 99) {
            fail(error, "cannot write", path);
        }
    }
}

bool write_all(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
        done += written;
    }
    return true;
}

}  // namespace

void replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::wstring target = wide_text(path);
    std::wstring temporary;
    const HANDLE file = create_beside(target, path, temporary);
    const bool written = write_all(file, bytes) && ::FlushFileBuffers(file);
    DWORD error = ::GetLastError();
    const bool closed = ::CloseHandle(file) != FALSE;
    if (written && !closed) error = ::GetLastError();
    if (!written || !closed) {
        ::DeleteFileW(temporary.c_str());
        fail(error, "cannot write", path);
    }
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        fail(error, "cannot replace", path);
    }
}

void remove_file(const std::string& path) {
    if (!::DeleteFileW(wide_text(path).c_str())) fail(::GetLastError(), "cannot remove", path);
}

}  // namespace kova::platform

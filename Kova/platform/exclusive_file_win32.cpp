// CreateFileW with CREATE_NEW fails on any name that exists, a link planted
// there included, so nothing is written through one. DeleteFileW removes a
// file or a link itself and refuses folders. Handles are not inheritable:
// the report tool that Kova starts gets none of them.

#include "platform/exclusive_file.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/wide_text_win32.h"

namespace kova::platform {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error = ::GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + path + "'");
}

}  // namespace

void create_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file = ::CreateFileW(wide_text(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail("cannot create", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            fail("cannot write", path, error);
        }
        done += written;
    }
    if (!::CloseHandle(file)) fail("cannot write", path);
}

void remove_file(const std::string& path) {
    if (!::DeleteFileW(wide_text(path).c_str())) fail("cannot remove", path);
}

}  // namespace kova::platform

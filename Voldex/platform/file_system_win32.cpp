// Windows calls on host paths. Existence: GetFileAttributesW, and for a
// reparse point an open through it, so that a link counts by its target.
// Links: the reparse tag that FindFirstFileW reports for the path itself.
// Space: GetDiskFreeSpaceExW. Not-found kinds are the errors file not found
// (2), path not found (3), bad network path (53) and invalid name (123).
#include "platform/file_system.h"

#include <windows.h>

#include <string>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_BAD_NETPATH || error == ERROR_INVALID_NAME;
}

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              size, nullptr, nullptr);
    }
    return out;
}

// False for the not-found kinds; throws for any other error.
bool CheckFound(const char* what, const HostPath& path, DWORD error) {
    if (IsNotFound(error)) {
        return false;
    }
    throw FileSystemError(std::string(what) + " failed for \"" + Utf8(path) +
                          "\": Windows error " + std::to_string(error));
}

}  // namespace

bool PathExists(const HostPath& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return CheckFound("existence test", path, ::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT goes through to the target.
    const HANDLE target = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        return CheckFound("existence test", path, ::GetLastError());
    }
    ::CloseHandle(target);
    return true;
}

bool IsSymbolicLink(const HostPath& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return CheckFound("status test", path, ::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(path.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return CheckFound("status test", path, ::GetLastError());
    }
    ::FindClose(find);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

std::optional<VolumeSpace> QueryVolumeSpace(const HostPath& path) {
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (!::GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free)) {
        return std::nullopt;
    }
    return VolumeSpace{static_cast<std::int64_t>(total.QuadPart),
                       static_cast<std::int64_t>(available.QuadPart)};
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

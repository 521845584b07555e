// The stamp is the volume serial number, the file index and the size
// (GetFileInformationByHandle), the last write time and the change time
// (FILE_BASIC_INFO): SetFileTime can set the write time back, but any
// change of the file or its attributes moves the change time, which no
// program sets. FILETIME counts 100-nanosecond steps.

#include "platform/file_stamp.h"

#include <windows.h>

#include <system_error>

#include "platform/wide_text_win32.h"

namespace kova::platform {

std::optional<FileStamp> stamp_of_file(const std::string& path) {
    std::wstring name;
    try {
        name = wide_text(path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // No access to the content is asked for, so a file open elsewhere can
    // still be looked at; folders need the backup flag.
    const HANDLE file = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    FILE_BASIC_INFO times{};
    const bool known = ::GetFileInformationByHandle(file, &information) &&
                       ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    ::CloseHandle(file);
    if (!known) return std::nullopt;

    FileStamp stamp;
    stamp.volume = information.dwVolumeSerialNumber;
    stamp.file_id = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    stamp.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stamp.modified = times.LastWriteTime.QuadPart * 100;
    stamp.changed = times.ChangeTime.QuadPart * 100;
    return stamp;
}

}  // namespace kova::platform

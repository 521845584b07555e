// A handle with FILE_APPEND_DATA but no FILE_WRITE_DATA: the system writes
// at the end whatever others appended, and one WriteFile carries the whole
// record. Wine still finds the end and writes there in two steps, so the
// appends take turns through an exclusive lock of one byte far past any end
// a log reaches; locks belong to the handle, so a holder that crashes frees
// its turn with its handle. LockFileEx needs FILE_READ_DATA. The share
// modes let others read, write, rename and delete the file meanwhile (a
// rotation's moves among them). The handle is not inheritable.
#include "platform/file_append.h"

#include <windows.h>

namespace ORVO_MAVRO_SVC_MGR::platform {

namespace {

constexpr DWORD TurnOffsetHigh = 0x40000000;  // 2^62 bytes

}  // namespace

bool AppendWhole(const std::filesystem::path& file, std::string_view bytes)
{
    if (bytes.size() > MAXDWORD) {
        return false;
    }
    const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED turn{};
    turn.OffsetHigh = TurnOffsetHigh;
    // A record whose turn cannot be taken still goes out: on Windows itself
    // the one write lands whole.
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    DWORD written = 0;
    const bool done = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    if (locked) {
        UnlockFileEx(handle, 0, 1, 0, &turn);
    }
    CloseHandle(handle);
    return done;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

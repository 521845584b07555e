// The file is held by a handle with FILE_APPEND_DATA but no FILE_WRITE_DATA,
// so each write lands at the end whatever others wrote, and every open of it
// shares delete access: without FILE_SHARE_DELETE on each handle, no program
// could rename the file while another holds it. A file is the same file when
// the volume serial number and the file index agree. Moves take turns
// through an exclusive lock of one byte far past any end the log reaches,
// and appends through the byte after it:
// locks belong to the handle, so they are exclusive between programs and
// between holders in one program. LockFileEx needs read or write data
// access, hence FILE_READ_DATA. Handles are not inheritable.

#include "platform/shared_log_file.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/handle_win32.h"
#include "platform/wide_text_win32.h"

namespace kova::platform {

struct SharedLogFile::Held {
    Handle file;
};

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD MOVE_TURN_OFFSET_HIGH = 0x40000000;  // 2^62 bytes
constexpr DWORD APPEND_TURN_OFFSET_LOW = 1;          // the byte after the move turn

[[noreturn]] void fail(DWORD error, const std::string& what, const std::string& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what + " '" + path + "'");
}

struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identity_of(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

bool same_file(HANDLE held, const std::string& path) {
    std::wstring name;
    try {
        name = wide_text(path);
    } catch (const std::system_error&) {
        return false;
    }
    // No access to the content: a file held elsewhere can still be looked at.
    const Handle named(
        ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!named.valid()) return false;
    FileIdentity held_identity;
    FileIdentity named_identity;
    return identity_of(held, held_identity) && identity_of(named.get(), named_identity) &&
           held_identity == named_identity;
}

std::optional<std::uint64_t> size_of(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

enum class Moved { yes, left_alone, failed };

// The rename, between the lock and its release, of the held file only: left
// alone when the name no longer leads to it or, with `larger_than`, when it
// is no longer larger. `error` takes the reason of a failure.
Moved move_held(HANDLE held, const std::string& path, const std::string& new_path,
                std::optional<std::uint64_t> larger_than, DWORD& error) {
    std::wstring from;
    std::wstring to;
    try {
        from = wide_text(path);
        to = wide_text(new_path);
    } catch (const std::system_error&) {
        error = ERROR_INVALID_NAME;
        return Moved::failed;
    }
    OVERLAPPED turn{};
    turn.OffsetHigh = MOVE_TURN_OFFSET_HIGH;
    // Without the lock the move goes on alone.
    const bool locked = ::LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    Moved moved = Moved::left_alone;
    if (same_file(held, path) && (!larger_than || size_of(held).value_or(0) > *larger_than)) {
        moved = Moved::yes;
        if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            error = ::GetLastError();
            moved = Moved::failed;
        }
    }
    if (locked) ::UnlockFileEx(held, 0, 1, 0, &turn);
    return moved;
}

}  // namespace

SharedLogFile::SharedLogFile(const std::string& path) : held_(std::make_unique<Held>()) {
    held_->file.reset(::CreateFileW(wide_text(path).c_str(),
                                    FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held_->file.valid()) fail(::GetLastError(), "cannot open", path);
}

SharedLogFile::~SharedLogFile() = default;

bool SharedLogFile::append(std::string_view bytes) {
    // Wine finds the end and writes there in two steps, so two holders'
    // records could land on the same place: appends take turns as well.
    OVERLAPPED turn{};
    turn.OffsetHigh = MOVE_TURN_OFFSET_HIGH;
    turn.Offset = APPEND_TURN_OFFSET_LOW;
    const bool locked = ::LockFileEx(held_->file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != FALSE;
    bool done = true;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(held_->file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
            done = false;
            break;
        }
        bytes.remove_prefix(written);
    }
    if (locked) ::UnlockFileEx(held_->file.get(), 0, 1, 0, &turn);
    return done;
}

std::optional<std::uint64_t> SharedLogFile::size() const { return size_of(held_->file.get()); }

bool SharedLogFile::is_named_by(const std::string& path) const { return same_file(held_->file.get(), path); }

bool SharedLogFile::move(const std::string& path, const std::string& new_path) {
    DWORD error = ERROR_SUCCESS;
    return move_held(held_->file.get(), path, new_path, std::nullopt, error) == Moved::yes;
}

void move_log_file(const std::string& path, const std::string& new_path, std::uint64_t larger_than) {
    const Handle file(::CreateFileW(wide_text(path).c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(::GetLastError(), "cannot open", path);
    DWORD error = ERROR_SUCCESS;
    if (move_held(file.get(), path, new_path, larger_than, error) == Moved::failed) fail(error, "cannot move", path);
}

}  // namespace kova::platform

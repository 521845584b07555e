// Handle-relative walks on "\\?\" host paths. The named folder is opened once
// by path; below it, every folder is listed through its own handle
// (GetFileInformationByHandleEx, FileIdBothDirectoryInfo) and every entry is
// opened relative to its folder's handle (NtCreateFile with RootDirectory and
// FILE_OPEN_REPARSE_POINT). An opened entry is used only while it is what the
// listing showed: same file ID, same directory and reparse-point attributes.
// Otherwise it was renamed or replaced after the listing, and it is passed
// over as a reparse folder is. So a name that another user swaps for a link
// meanwhile never leads the walk out of the tree: on Windows the open yields
// the link itself, and where a system opens a link's target anyway (Wine,
// for Unix links) the file ID gives it away.
//
// Folders with the reparse-point attribute below the named one (symbolic
// links, junctions, mount points) are neither counted, entered nor removed;
// files that are reparse points count as files with their listed size, and
// deleting removes the point itself. The named folder is scanned through a
// junction, and through a symbolic link when links may be followed; it is
// never emptied when it is a reparse point. Entries are deleted by
// disposition on their handle: FileDispositionInfoEx with POSIX semantics,
// ignoring the read-only attribute; where the system lacks it,
// FileDispositionInfo after clearing read-only through the same handle (set
// back if the entry resists, or has other hard links, which share the flag). A folder goes after its content, through the
// handle it was listed with. Every folder from the named one down keeps its
// handle while the walk is below it, so neither a path limit nor the stack
// bounds depth.
#include "platform/folder_walk.h"

#include <windows.h>
#include <winternl.h>

#include <span>
#include <utility>
#include <vector>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

constexpr ACCESS_MASK kList = FILE_LIST_DIRECTORY | FILE_TRAVERSE;
constexpr ACCESS_MASK kRemove = DELETE | FILE_WRITE_ATTRIBUTES;
// With every open: the check against the listing, and synchronous listing.
constexpr ACCESS_MASK kAlways = FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The class of FILE_DISPOSITION_INFO_EX (Windows 10 1709 on); MinGW's
// headers name it only for a later _WIN32_WINNT than they default to.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// Accesses to ask for, each tried when the ones before it were denied.
using Accesses = std::span<const ACCESS_MASK>;
constexpr ACCESS_MASK kToList[] = {kList};
// Content and folder; else the content only; else the folder if empty.
constexpr ACCESS_MASK kToEmptyAndRemove[] = {kList | kRemove, kList, kRemove};
constexpr ACCESS_MASK kToEmpty[] = {kList | kRemove, kList};
// Read-only is cleared only where the disposition cannot ignore it.
constexpr ACCESS_MASK kToDelete[] = {kRemove, DELETE};
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Has(DWORD attributes, DWORD attribute) {
    return (attributes & attribute) != 0;
}

class Handle {
public:
    Handle() = default;
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr) {
            ::CloseHandle(handle_);
        }
    }

    HANDLE get() const { return handle_; }
    // Takes `handle` unless it is null or INVALID_HANDLE_VALUE.
    void reset(HANDLE handle) {
        Handle taken;
        taken.handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
        std::swap(*this, taken);
    }

private:
    HANDLE handle_ = nullptr;
};

// What an open handle holds.
struct Identity {
    std::uint64_t id = 0;
    DWORD attributes = 0;
    DWORD links = 1;  // names of the file, its other hard links included
};

struct Opened {
    Handle handle;
    ACCESS_MASK access = 0;
    Identity identity;
};

// Opens with the first of `accesses` that is granted, trying the next one
// only when access was denied; `open` makes one attempt and gives its
// Windows error. False when no attempt succeeds or the handle cannot be
// identified.
template <typename OpenWith>
bool OpenGranted(Accesses accesses, Opened& out, OpenWith open) {
    for (const ACCESS_MASK access : accesses) {
        const DWORD error = open(access | kAlways, out.handle);
        if (error == ERROR_SUCCESS) {
            out.access = access;
            BY_HANDLE_FILE_INFORMATION info;
            if (!::GetFileInformationByHandle(out.handle.get(), &info)) {
                return false;
            }
            out.identity = Identity{
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                info.dwFileAttributes, info.nNumberOfLinks};
            return true;
        }
        if (error != ERROR_ACCESS_DENIED) {
            return false;
        }
    }
    return false;
}

// The named folder itself, not what a reparse point there leads to.
bool OpenNamed(const HostPath& folder, Accesses accesses, DWORD flags, Opened& out) {
    return OpenGranted(accesses, out, [&](ACCESS_MASK access, Handle& handle) {
        handle.reset(::CreateFileW(folder.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
        return handle.get() != nullptr ? ERROR_SUCCESS : ::GetLastError();
    });
}

// The entry `name` of the folder that `folder` holds, not what a reparse
// point there leads to.
bool OpenRelative(HANDLE folder, const std::wstring& name, Accesses accesses, Opened& out) {
    return OpenGranted(accesses, out, [&](ACCESS_MASK access, Handle& handle) {
        UNICODE_STRING text;
        text.Buffer = const_cast<PWSTR>(name.c_str());
        text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
        text.MaximumLength = text.Length;
        OBJECT_ATTRIBUTES object;
        InitializeObjectAttributes(&object, &text, 0, folder, nullptr);
        IO_STATUS_BLOCK status;
        HANDLE opened = nullptr;
        const NTSTATUS result =
            ::NtCreateFile(&opened, access, &object, &status, nullptr, 0, kShareAll, FILE_OPEN,
                           FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
        if (!NT_SUCCESS(result)) {
            return static_cast<DWORD>(::RtlNtStatusToDosError(result));
        }
        handle.reset(opened);
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
}

struct Entry {
    std::wstring name;
    DWORD attributes = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
};

// The folders from the named one down to the current one, each with its
// handle and the rest of its last listed batch.
class TreeWalker {
public:
    enum class Listing { Entry, End, Failed };
    enum class Opening { Opened, Changed, Failed };

    struct Level {
        Opened folder;
        bool started = false;
        bool ended = false;
        std::vector<Entry> batch;
        std::size_t next = 0;
    };

    // Makes `folder` the first level; false when it is no folder.
    bool Start(Opened folder) {
        if (!Has(folder.identity.attributes, FILE_ATTRIBUTE_DIRECTORY)) {
            return false;
        }
        Enter(std::move(folder));
        return true;
    }

    bool Empty() const { return levels_.empty(); }

    // Next entry of the current folder other than "." and "..". End at its
    // end or when a later batch cannot be read; Failed when not even the
    // first batch can.
    Listing Next(Entry& entry) {
        Level& level = levels_.back();
        while (level.next == level.batch.size()) {
            if (level.ended) {
                return Listing::End;
            }
            level.batch.clear();
            level.next = 0;
            const FILE_INFO_BY_HANDLE_CLASS kind =
                level.started ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
            if (!::GetFileInformationByHandleEx(
                    level.folder.handle.get(), kind, buffer_.data(),
                    static_cast<DWORD>(buffer_.size() * sizeof buffer_[0]))) {
                const bool failed = !level.started && ::GetLastError() != ERROR_NO_MORE_FILES;
                level.ended = true;
                return failed ? Listing::Failed : Listing::End;
            }
            level.started = true;
            Parse(level.batch);
        }
        entry = std::move(level.batch[level.next++]);
        return Listing::Entry;
    }

    // Opens `entry` of the current folder as Opened does; Changed when what
    // is there now is not what the listing showed.
    Opening Open(const Entry& entry, Accesses accesses, Opened& out) {
        if (!OpenRelative(levels_.back().folder.handle.get(), entry.name, accesses, out)) {
            return Opening::Failed;
        }
        constexpr DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        const Identity& found = out.identity;
        if (found.id != entry.id || (found.attributes & kKind) != (entry.attributes & kKind)) {
            out.handle = Handle();
            return Opening::Changed;
        }
        return Opening::Opened;
    }

    void Enter(Opened folder) {
        levels_.emplace_back();
        levels_.back().folder = std::move(folder);
    }

    // Leaves the current folder; the caller gets its handle.
    Opened Leave() {
        Opened folder = std::move(levels_.back().folder);
        levels_.pop_back();
        return folder;
    }

private:
    void Parse(std::vector<Entry>& batch) const {
        const auto* record = reinterpret_cast<const BYTE*>(buffer_.data());
        for (;;) {
            const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            std::wstring name(item->FileName, item->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                batch.push_back(Entry{std::move(name), item->FileAttributes,
                                      static_cast<std::uint64_t>(item->FileId.QuadPart),
                                      static_cast<std::uint64_t>(item->EndOfFile.QuadPart)});
            }
            if (item->NextEntryOffset == 0) {
                return;
            }
            record += item->NextEntryOffset;
        }
    }

    std::vector<Level> levels_;
    std::vector<std::uint64_t> buffer_ = std::vector<std::uint64_t>(8192);  // 64 KiB, aligned
};

bool SetAttributes(HANDLE handle, DWORD attributes) {
    constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes & kSettable;
    if (basic.FileAttributes == 0) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // 0 would mean "unchanged"
    }
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Deletes through handles opened with DELETE; remembers when the system
// lacks the extended disposition.
class Remover {
public:
    void Remove(const Opened& entry) {
        if (!Has(entry.access, DELETE)) {
            return;
        }
        const HANDLE handle = entry.handle.get();
        if (extended_) {
            FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE |
                                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                                 FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
            if (::SetFileInformationByHandle(handle, kFileDispositionInfoEx, &disposition,
                                             sizeof disposition)) {
                return;
            }
            const DWORD error = ::GetLastError();
            if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
                error != ERROR_INVALID_FUNCTION) {
                return;  // resists
            }
            extended_ = false;
        }
        const DWORD attributes = entry.identity.attributes;
        const bool readOnly = Has(attributes, FILE_ATTRIBUTE_READONLY);
        if (readOnly && !SetAttributes(handle, attributes & ~FILE_ATTRIBUTE_READONLY)) {
            return;
        }
        FILE_DISPOSITION_INFO disposition{TRUE};
        const bool deleted = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                          sizeof disposition) != 0;
        // The file's other names (hard links, perhaps outside the tree)
        // share its attributes: they stay read-only. Read-only is checked
        // when the disposition is set, not when the name goes at close.
        if (readOnly && (!deleted || entry.identity.links > 1)) {
            SetAttributes(handle, attributes);
        }
    }

private:
    bool extended_ = true;
};

// The named folder to scan: a reparse point there is gone through, except
// a symbolic link when links are not to be followed.
bool OpenScanned(const HostPath& folder, bool followLink, Opened& out) {
    if (!OpenNamed(folder, kToList, FILE_FLAG_OPEN_REPARSE_POINT, out)) {
        return false;
    }
    if (!Has(out.identity.attributes, FILE_ATTRIBUTE_REPARSE_POINT)) {
        return true;
    }
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!::GetFileInformationByHandleEx(out.handle.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (!followLink && tag.ReparseTag == IO_REPARSE_TAG_SYMLINK)) {
        return false;
    }
    out = Opened();
    return OpenNamed(folder, kToList, 0, out);
}

}  // namespace

ScanResult ScanTree(const HostPath& folder, bool followLink, TreeCounts& counts) {
    TreeWalker walker;
    Opened top;
    if (!OpenScanned(folder, followLink, top) || !walker.Start(std::move(top))) {
        return ScanResult::CannotList;
    }
    Entry entry;
    while (!walker.Empty()) {
        switch (walker.Next(entry)) {
        case TreeWalker::Listing::Failed:
            return ScanResult::CannotList;
        case TreeWalker::Listing::End:
            walker.Leave();
            continue;
        case TreeWalker::Listing::Entry:
            break;
        }
        if (!Has(entry.attributes, FILE_ATTRIBUTE_DIRECTORY)) {
            ++counts.files;
            counts.bytes += entry.size;
            continue;
        }
        if (Has(entry.attributes, FILE_ATTRIBUTE_REPARSE_POINT)) {
            continue;
        }
        Opened child;
        switch (walker.Open(entry, kToList, child)) {
        case TreeWalker::Opening::Failed:
            return ScanResult::CannotList;
        case TreeWalker::Opening::Changed:
            continue;
        case TreeWalker::Opening::Opened:
            ++counts.folders;
            walker.Enter(std::move(child));
            continue;
        }
    }
    return ScanResult::Done;
}

void DeleteTree(const HostPath& folder, bool removeSelf) {
    // A path attribute as well as the handle's: where the open goes through
    // a link despite FILE_FLAG_OPEN_REPARSE_POINT, only the path shows it.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    TreeWalker walker;
    Opened top;
    const bool started =
        (attributes == INVALID_FILE_ATTRIBUTES || !Has(attributes, FILE_ATTRIBUTE_REPARSE_POINT)) &&
        OpenNamed(folder, removeSelf ? Accesses(kToEmpty) : Accesses(kToList),
                  FILE_FLAG_OPEN_REPARSE_POINT, top) &&
        !Has(top.identity.attributes, FILE_ATTRIBUTE_REPARSE_POINT) && walker.Start(std::move(top));
    if (!started) {
        if (removeSelf) {
            ::RemoveDirectoryW(folder.c_str());  // only an empty folder, or the point itself
        }
        return;
    }
    Remover remover;
    Entry entry;
    while (!walker.Empty()) {
        if (walker.Next(entry) != TreeWalker::Listing::Entry) {
            // Also a folder that cannot be listed: it goes only when empty.
            const Opened done = walker.Leave();
            if (!walker.Empty() || removeSelf) {
                remover.Remove(done);  // may resist
            }
            continue;
        }
        const bool isFolder = Has(entry.attributes, FILE_ATTRIBUTE_DIRECTORY);
        if (isFolder && Has(entry.attributes, FILE_ATTRIBUTE_REPARSE_POINT)) {
            continue;
        }
        Opened opened;
        const Accesses accesses = isFolder ? Accesses(kToEmptyAndRemove) : Accesses(kToDelete);
        if (walker.Open(entry, accesses, opened) != TreeWalker::Opening::Opened) {
            continue;  // gone, changed, or not ours to touch
        }
        if (isFolder && Has(opened.access, FILE_LIST_DIRECTORY)) {
            walker.Enter(std::move(opened));
        } else {
            remover.Remove(opened);  // may resist
        }
    }
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

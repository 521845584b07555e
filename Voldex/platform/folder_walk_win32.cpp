// FindFirstFileW/FindNextFileW walks on "\\?\" host paths, with a stack of
// open listings instead of recursion and one path text that grows and
// shrinks with the depth. Folders with the reparse-point attribute below the
// named one (symbolic links, junctions, mount points) are neither counted
// nor entered; files that are reparse points count as files with the size
// their entry lists. Deleting makes a read-only file writable with _wchmod
// first, but never a reparse point, whose target that would change; deleting
// a reparse point removes the point itself.
#include "platform/folder_walk.h"

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <vector>

#include "platform/file_system.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

bool IsDotOrDotDot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool Has(const WIN32_FIND_DATAW& entry, DWORD attribute) {
    return (entry.dwFileAttributes & attribute) != 0;
}

// The open listings from the named folder down to the current one, and the
// path of the current folder or of one of its entries.
class ListingStack {
public:
    explicit ListingStack(const HostPath& folder) : path_(folder) {}
    ListingStack(const ListingStack&) = delete;
    ListingStack& operator=(const ListingStack&) = delete;
    ~ListingStack() {
        for (const Level& level : levels_) {
            if (level.find != INVALID_HANDLE_VALUE) {
                ::FindClose(level.find);
            }
        }
    }

    bool Empty() const { return levels_.empty(); }
    std::size_t Depth() const { return levels_.size(); }
    const HostPath& Path() const { return path_; }

    // Opens the listing of the current path as a new level and reads its
    // first entry; false when it cannot be opened.
    bool Open(WIN32_FIND_DATAW& entry) {
        const std::size_t length = path_.size();
        levels_.push_back(Level{INVALID_HANDLE_VALUE, length});
        path_ += !path_.empty() && path_.back() == L'\\' ? L"*.*" : L"\\*.*";
        levels_.back().find = ::FindFirstFileW(path_.c_str(), &entry);
        path_.resize(length);
        if (levels_.back().find == INVALID_HANDLE_VALUE) {
            levels_.pop_back();
            return false;
        }
        return true;
    }

    // The next entry of the current level; false at its end.
    bool Next(WIN32_FIND_DATAW& entry) { return ::FindNextFileW(levels_.back().find, &entry) != 0; }

    // The path becomes that of an entry of the current level.
    void Child(const wchar_t* name) {
        path_.resize(levels_.back().length);
        if (path_.empty() || path_.back() != L'\\') {
            path_ += L'\\';
        }
        path_ += name;
    }

    // Closes the current level; the path becomes that of its folder.
    void Close() {
        ::FindClose(levels_.back().find);
        path_.resize(levels_.back().length);
        levels_.pop_back();
    }

private:
    struct Level {
        HANDLE find;
        std::size_t length;  // of the folder's path
    };

    HostPath path_;
    std::vector<Level> levels_;
};

}  // namespace

ScanResult ScanTree(const HostPath& folder, bool followLink, TreeCounts& counts) {
    if (!followLink && IsSymbolicLink(folder)) {
        return ScanResult::CannotList;
    }
    ListingStack stack(folder);
    WIN32_FIND_DATAW entry;
    if (!stack.Open(entry)) {
        return ScanResult::CannotList;
    }
    bool more = true;
    while (!stack.Empty()) {
        if (!more) {
            stack.Close();
            more = !stack.Empty() && stack.Next(entry);
            continue;
        }
        if (!Has(entry, FILE_ATTRIBUTE_DIRECTORY)) {
            ++counts.files;
            counts.bytes +=
                (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
        } else if (!Has(entry, FILE_ATTRIBUTE_REPARSE_POINT) && !IsDotOrDotDot(entry.cFileName)) {
            ++counts.folders;
            stack.Child(entry.cFileName);
            if (!stack.Open(entry)) {
                return ScanResult::CannotList;
            }
            continue;  // `entry` is the first one of the folder just entered
        }
        more = stack.Next(entry);
    }
    return ScanResult::Done;
}

void DeleteTree(const HostPath& folder, bool removeSelf) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    const bool redirected =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    ListingStack stack(folder);
    WIN32_FIND_DATAW entry;
    if (!redirected && stack.Open(entry)) {
        bool more = true;
        while (!stack.Empty()) {
            if (!more) {
                const bool top = stack.Depth() == 1;
                stack.Close();
                if (!top) {
                    ::RemoveDirectoryW(stack.Path().c_str());  // may resist
                }
                more = !stack.Empty() && stack.Next(entry);
                continue;
            }
            const bool isFolder = Has(entry, FILE_ATTRIBUTE_DIRECTORY);
            const bool isReparsePoint = Has(entry, FILE_ATTRIBUTE_REPARSE_POINT);
            if (!IsDotOrDotDot(entry.cFileName) && !(isFolder && isReparsePoint)) {
                stack.Child(entry.cFileName);
                if (!isFolder) {
                    if (Has(entry, FILE_ATTRIBUTE_READONLY) && !isReparsePoint) {
                        ::_wchmod(stack.Path().c_str(), _S_IWRITE);
                    }
                    ::DeleteFileW(stack.Path().c_str());  // may resist
                } else if (stack.Open(entry)) {
                    continue;  // `entry` is the first one of the folder just entered
                } else {
                    ::RemoveDirectoryW(stack.Path().c_str());  // cannot be listed: only if empty
                }
            }
            more = stack.Next(entry);
        }
    }
    if (removeSelf) {
        ::RemoveDirectoryW(folder.c_str());
    }
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

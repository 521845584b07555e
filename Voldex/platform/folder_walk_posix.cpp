// fd-relative walks on UTF-8 host paths: every folder is opened with
// O_NOFOLLOW relative to its parent's descriptor and checked to be on the
// parent's device and not a mount root, so neither a link nor another mount
// is entered, and a tree moved under the walk is noticed (FileSystemError)
// rather than followed elsewhere. Links below the folder count as files with
// their own size; mount points are not counted. Deleting unlinks links
// themselves, never their targets.
#include "platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace {

enum class Kind { Folder, Other, Unknown };

struct Entry {
    std::string name;
    Kind kind;
};

Kind KindOf(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_UNKNOWN:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
    bool mountRoot;
};

bool Identify(int fd, Identity& out) {
    struct statx status;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &status) != 0) {
        return false;
    }
    out.device = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
    out.inode = status.stx_ino;
    out.mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

// The stack of folders from the named one down to the current one. Only the
// deepest kMaxOpenLevels folders keep a descriptor; a folder above them
// keeps the rest of its listing in memory and is opened again through ".."
// (checked by device and inode) when the walk climbs back to it.
class TreeWalker {
public:
    enum class Descent { Entered, NotFolder, OtherMount, Failed };

    TreeWalker() = default;
    TreeWalker(const TreeWalker&) = delete;
    TreeWalker& operator=(const TreeWalker&) = delete;
    ~TreeWalker() {
        for (Level& level : levels_) {
            Close(level);
        }
    }

    bool Open(const std::string& folder, bool followLink) {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = ::open(folder.c_str(), flags);
        if (fd < 0) {
            return false;
        }
        Identity identity;
        if (!Identify(fd, identity)) {
            ::close(fd);
            return false;
        }
        return Push(fd, identity, std::string());
    }

    bool Empty() const { return levels_.empty(); }
    std::size_t Depth() const { return levels_.size(); }
    int Fd() const { return levels_.back().fd; }
    const std::string& Name() const { return levels_.back().name; }

    // Next entry of the current folder other than "." and ".."; false at
    // its end (a listing error ends it too).
    bool Next(Entry& entry) {
        Level& level = levels_.back();
        if (level.listing == nullptr) {
            if (level.next == level.rest.size()) {
                return false;
            }
            entry = std::move(level.rest[level.next++]);
            return true;
        }
        return Read(level, entry);
    }

    Descent Descend(const std::string& name) {
        const int fd = ::openat(Fd(), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return errno == ENOTDIR || errno == ELOOP ? Descent::NotFolder : Descent::Failed;
        }
        Identity identity;
        if (!Identify(fd, identity)) {
            ::close(fd);
            return Descent::Failed;
        }
        if (identity.mountRoot || identity.device != levels_.back().identity.device) {
            ::close(fd);
            return Descent::OtherMount;
        }
        return Push(fd, identity, name) ? Descent::Entered : Descent::Failed;
    }

    // Leaves the current folder for its parent, opening the parent again
    // when its descriptor was given up.
    void Ascend() {
        Level& current = levels_.back();
        if (levels_.size() > 1) {
            Level& parent = levels_[levels_.size() - 2];
            if (parent.fd < 0) {
                Reopen(parent, current.fd);
            }
        }
        Close(current);
        levels_.pop_back();
    }

private:
    static constexpr std::size_t kMaxOpenLevels = 64;

    struct Level {
        int fd = -1;
        DIR* listing = nullptr;
        Identity identity{};
        std::string name;
        std::vector<Entry> rest;
        std::size_t next = 0;
    };

    static bool IsDotOrDotDot(const char* name) {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

    static void Close(Level& level) {
        if (level.listing != nullptr) {
            ::closedir(level.listing);  // closes fd too
        } else if (level.fd >= 0) {
            ::close(level.fd);
        }
        level.listing = nullptr;
        level.fd = -1;
    }

    bool Push(int fd, const Identity& identity, std::string name) {
        DIR* listing = ::fdopendir(fd);
        if (listing == nullptr) {
            ::close(fd);
            return false;
        }
        Level level;
        level.fd = fd;
        level.listing = listing;
        level.identity = identity;
        level.name = std::move(name);
        levels_.push_back(std::move(level));
        if (levels_.size() - firstOpen_ > kMaxOpenLevels) {
            Suspend(levels_[firstOpen_++]);
        }
        return true;
    }

    void Suspend(Level& level) {
        if (level.listing != nullptr) {  // a reopened level holds its rest already
            Entry entry;
            while (Read(level, entry)) {
                level.rest.push_back(std::move(entry));
            }
        }
        Close(level);
    }

    static bool Read(Level& level, Entry& entry) {
        while (const dirent* item = ::readdir(level.listing)) {
            if (!IsDotOrDotDot(item->d_name)) {
                entry.name = item->d_name;
                entry.kind = KindOf(item->d_type);
                return true;
            }
        }
        return false;
    }

    void Reopen(Level& parent, int childFd) {
        const int fd = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Identity identity;
        const bool same = fd >= 0 && Identify(fd, identity) &&
                          identity.device == parent.identity.device &&
                          identity.inode == parent.identity.inode;
        if (!same) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw FileSystemError("the folder tree was moved during the walk");
        }
        parent.fd = fd;
        firstOpen_ = static_cast<std::size_t>(&parent - levels_.data());
    }

    std::vector<Level> levels_;
    std::size_t firstOpen_ = 0;
};

bool StatEntry(int folder, const std::string& name, struct stat& status) {
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

ScanResult ScanTree(const HostPath& folder, bool followLink, TreeCounts& counts) {
    TreeWalker walker;
    if (!walker.Open(folder, followLink)) {
        return ScanResult::CannotList;
    }
    Entry entry;
    struct stat status;
    while (!walker.Empty()) {
        if (!walker.Next(entry)) {
            walker.Ascend();
            continue;
        }
        bool folderEntry = entry.kind == Kind::Folder;
        if (entry.kind == Kind::Unknown) {
            if (!StatEntry(walker.Fd(), entry.name, status)) {
                if (errno == ENOENT) {
                    continue;  // gone since the listing
                }
                return ScanResult::CannotList;
            }
            folderEntry = S_ISDIR(status.st_mode);
        }
        if (folderEntry) {
            switch (walker.Descend(entry.name)) {
            case TreeWalker::Descent::Entered:
                ++counts.folders;
                continue;
            case TreeWalker::Descent::OtherMount:
                continue;
            case TreeWalker::Descent::Failed:
                return ScanResult::CannotList;
            case TreeWalker::Descent::NotFolder:
                break;  // replaced by a file or link since the listing
            }
        }
        if (!StatEntry(walker.Fd(), entry.name, status)) {
            if (errno == ENOENT) {
                continue;
            }
            return ScanResult::CannotList;
        }
        ++counts.files;
        counts.bytes += static_cast<std::uint64_t>(status.st_size);
    }
    return ScanResult::Done;
}

void DeleteTree(const HostPath& folder, bool removeSelf) {
    TreeWalker walker;
    if (walker.Open(folder, false)) {
        Entry entry;
        while (!walker.Empty()) {
            if (!walker.Next(entry)) {
                const std::string name = walker.Name();
                const bool top = walker.Depth() == 1;
                walker.Ascend();
                if (!top) {
                    ::unlinkat(walker.Fd(), name.c_str(), AT_REMOVEDIR);  // may resist
                }
                continue;
            }
            if (entry.kind != Kind::Folder) {
                // Unlinking a link removes the link, never its target.
                if (::unlinkat(walker.Fd(), entry.name.c_str(), 0) == 0 || errno != EISDIR) {
                    continue;
                }
            }
            switch (walker.Descend(entry.name)) {
            case TreeWalker::Descent::Entered:
            case TreeWalker::Descent::OtherMount:
                break;
            case TreeWalker::Descent::NotFolder:
                ::unlinkat(walker.Fd(), entry.name.c_str(), 0);
                break;
            case TreeWalker::Descent::Failed:
                ::unlinkat(walker.Fd(), entry.name.c_str(), AT_REMOVEDIR);
                break;
            }
        }
    }
    if (removeSelf) {
        ::rmdir(folder.c_str());
    }
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

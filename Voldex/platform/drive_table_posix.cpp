// Drive letters on a host without them. The folder named by VOLDEX_DRIVES_DIR
// holds one entry per drive, "A" to "Z" (a folder or a link to a mount
// point); without it the only drive is C, at "/". The recycle-bin folder of
// a drive is the home trash of the freedesktop trash layout for the drive
// whose root is the longest prefix of it, else "<root>/.Trash-<uid>".
#include "platform/drive_table.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash; a relative XDG_DATA_HOME is
// ignored as the base-directory rules say.
std::optional<fs::path> HomeTrash() {
    if (auto data = Variable("XDG_DATA_HOME"); data && fs::path(*data).is_absolute()) {
        return fs::path(*data) / "Trash";
    }
    std::optional<std::string> home = Variable("HOME");
    if (!home) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            home = entry->pw_dir;
        }
    }
    if (!home || !fs::path(*home).is_absolute()) {
        return std::nullopt;
    }
    return fs::path(*home) / ".local" / "share" / "Trash";
}

// Resolves links of the existing part of the path; falls back to the plain
// lexical form when that fails.
fs::path Resolved(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// Whether `root` is `path` or one of its ancestors, compared by components.
bool IsPrefix(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) {
            continue;  // the empty last element of a path ending in "/"
        }
        if (p == path.end() || *r != *p) {
            return false;
        }
    }
    return true;
}

std::size_t Depth(const fs::path& path) {
    std::size_t depth = 0;
    for (const auto& part : path) {
        depth += part.empty() ? 0 : 1;
    }
    return depth;
}

char Upper(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

std::optional<HostPath> DriveRoot(char letter) {
    letter = Upper(letter);
    if (letter < 'A' || letter > 'Z') {
        return std::nullopt;
    }
    const std::optional<std::string> table = Variable("VOLDEX_DRIVES_DIR");
    if (!table) {
        return letter == 'C' ? std::optional<std::string>("/") : std::nullopt;
    }
    return (fs::path(*table) / std::string(1, letter)).string();
}

std::optional<HostPath> RecycleBinFolder(char letter) {
    const std::optional<HostPath> root = DriveRoot(letter);
    if (!root) {
        return std::nullopt;
    }
    if (const std::optional<fs::path> trash = HomeTrash()) {
        // Where the trash folder sits, even when it is itself a link.
        const fs::path resolvedTrash = Resolved(trash->parent_path()) / trash->filename();
        char owner = '\0';
        std::size_t ownerDepth = 0;
        for (char candidate = 'A'; candidate <= 'Z'; ++candidate) {
            const std::optional<HostPath> candidateRoot = DriveRoot(candidate);
            std::error_code error;
            if (!candidateRoot || !fs::exists(*candidateRoot, error)) {
                continue;
            }
            const fs::path resolvedRoot = Resolved(*candidateRoot);
            if (IsPrefix(resolvedRoot, resolvedTrash) &&
                (owner == '\0' || Depth(resolvedRoot) > ownerDepth)) {
                owner = candidate;
                ownerDepth = Depth(resolvedRoot);
            }
        }
        if (owner == Upper(letter)) {
            return trash->string();
        }
    }
    return (fs::path(*root) / (".Trash-" + std::to_string(::getuid()))).string();
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

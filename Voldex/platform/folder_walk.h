// Walks of a folder tree that stay inside it: fd-relative, iterative, never
// following a link below the named folder and never crossing into another
// mount. Depth is limited by neither the path limit nor the stack.
#pragma once

#include <cstdint>
#include <string>

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

struct TreeCounts {
    std::uint64_t folders = 0;  // every folder below the named one
    std::uint64_t files = 0;    // every other entry, links included
    std::uint64_t bytes = 0;    // apparent sizes of those entries
};

enum class ScanResult { Done, CannotList };

// Adds the contents of `folder` to `counts`. Links and mount points below
// the folder are not entered (links count as files with their own size,
// mount points not at all). `followLink` says whether `folder` itself may be
// a link. CannotList when the folder or any folder below it cannot be
// listed; the counts are then partial. Throws FileSystemError when the tree
// is moved under the walk.
ScanResult ScanTree(const std::string& folder, bool followLink, TreeCounts& counts);

// Deletes what it can below `folder` (never through a link or into another
// mount) and, with `removeSelf`, the folder itself; single entries that
// resist are left. A folder that is a link or cannot be listed has nothing
// below it touched. Throws FileSystemError when the tree is moved under the
// walk.
void DeleteTree(const std::string& folder, bool removeSelf);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

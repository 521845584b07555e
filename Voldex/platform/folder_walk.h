// Walks of a folder tree that stay inside it: iterative, never entering a
// link, junction or mount point below the named folder. Depth is limited by
// neither the path limit of the host's calls nor the stack.
#pragma once

#include <cstdint>

#include "platform/host_path.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

struct TreeCounts {
    std::uint64_t folders = 0;  // every folder below the named one
    std::uint64_t files = 0;    // every entry that is not a folder
    std::uint64_t bytes = 0;    // sizes of those entries as listed
};

enum class ScanResult { Done, CannotList };

// Adds the contents of `folder` to `counts`. Entries that lead elsewhere
// (links, junctions, mount points) are never entered; how each host counts
// them is stated in its implementation. `followLink` says whether `folder`
// itself may be a symbolic link. CannotList when the folder or any folder
// below it cannot be listed; the counts are then partial. May throw
// FileSystemError when the tree changes under the walk so that going on
// would leave it.
ScanResult ScanTree(const HostPath& folder, bool followLink, TreeCounts& counts);

// Deletes what it can below `folder` and, with `removeSelf`, the folder
// itself; single entries that resist are left, and nothing is deleted
// through a link, junction or mount point. A folder that is itself one of
// those, or cannot be listed, has nothing below it touched. May throw
// FileSystemError as ScanTree does.
void DeleteTree(const HostPath& folder, bool removeSelf);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

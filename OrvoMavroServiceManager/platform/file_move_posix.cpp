// renameat2 with RENAME_NOREPLACE checks the name and moves in one step.
// Where the file system refuses the flag (EINVAL; ENOSYS before Linux 3.15),
// a hard link under the new name, which fails on any entry there just as
// atomically, and then the removal of the old name: for that moment the
// file holds both names. When the old name cannot be removed the new one
// goes again, so that the file is left as it was. A file system without
// hard links cannot make the move at all.
#include "platform/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace ORVO_MAVRO_SVC_MGR::platform {

bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    if (link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    if (unlink(from.c_str()) != 0) {
        unlink(to.c_str());
        return false;
    }
    return true;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

// MoveFileExW without MOVEFILE_REPLACE_EXISTING: the system refuses a name
// that is taken in the same step as it moves. Without MOVEFILE_COPY_ALLOWED
// it never copies, so a move it refuses leaves the file under its old name.
#include "platform/file_move.h"

#include <windows.h>

namespace ORVO_MAVRO_SVC_MGR::platform {

bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

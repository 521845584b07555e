// On Windows the library's paths are the system's own: they reach the file
// system unchanged, and no setting stands in for the log folder.
#include "platform/host_path.h"

namespace ORVO_MAVRO_SVC_MGR::platform {

std::optional<std::string> HostPath(const std::string& path)
{
    return path;
}

LogPlace LogPlaceSettings()
{
    return {};
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

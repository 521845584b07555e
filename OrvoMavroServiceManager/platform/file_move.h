// Moving a file to a new name only while no other entry holds that name.
#pragma once

#include <filesystem>

namespace ORVO_MAVRO_SVC_MGR::platform {

// Gives the file or link `from` the name `to`, on the same volume, only if
// no entry of any kind holds `to`: an entry there, also one that another
// process puts there while the call runs, is never replaced or changed, and
// the answer is false. True when the file holds the new name and no longer
// the old one; false when it still holds only the old one (also when the
// move cannot be made for any other reason). Never throws.
bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace ORVO_MAVRO_SVC_MGR::platform

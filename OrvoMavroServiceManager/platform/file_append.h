// Appending one record to a file that other programs append to as well.
#pragma once

#include <filesystem>
#include <string_view>

namespace ORVO_MAVRO_SVC_MGR::platform {

// Appends `bytes` to the end of `file`, creating it when missing, in one
// write: they land together after whatever was appended before, and no
// append of another program made through this call lands inside them or
// over them. The file is open only for the call, and meanwhile others may
// read, write, rename and delete it. True when every byte was written;
// false when the file could not be opened or not all of them were written.
// Never throws.
bool AppendWhole(const std::filesystem::path& file, std::string_view bytes);

}  // namespace ORVO_MAVRO_SVC_MGR::platform

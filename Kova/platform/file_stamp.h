#pragma once
// What a file looks like at one moment, in details that any rewrite of it
// changes and that no program can set back.

#include <cstdint>
#include <optional>
#include <string>

namespace kova::platform {

struct FileStamp {
    std::uint64_t volume = 0;   // the file system the file lies on
    std::uint64_t file_id = 0;  // the file within that file system
    std::uint64_t size = 0;
    // Times in nanoseconds as the file system records them. `modified` is
    // the content's time, which a copying program may set back; `changed` is
    // the last change of content or attributes, which only the system sets.
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file that `path` leads to, links followed; none when
// nothing is there or it cannot be looked at.
std::optional<FileStamp> stamp_of_file(const std::string& path);

}  // namespace kova::platform

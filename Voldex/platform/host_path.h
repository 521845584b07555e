// Paths in the form the host's file-system calls take, made from the paths
// of requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvo_service.h"

namespace Orvo::Trellis::Server::Services::HardDisk::Platform {

// Path text of the host's file-system calls.
#if defined(_WIN32)
using HostPath = std::wstring;
#else
using HostPath = std::string;
#endif

// The host form of a request path; nothing when no file can carry that name
// (a NUL inside, or text the host cannot name files with). A relative path
// stays relative to the current folder; what is tested for a link is the
// last name the path really ends in.
std::optional<HostPath> ToHostPath(std::basic_string_view<WChar> path);

}  // namespace Orvo::Trellis::Server::Services::HardDisk::Platform

// Folder paths of requests in the form the host file system takes.
#pragma once

#include <optional>
#include <string>

#include "wide_text.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

// Removes "." parts, doubled and trailing "/", and each "name/.." pair as
// text, so that what is tested for a link is the last name the path really
// ends in ("link/" and "link/sub/.." are both "link").
std::string NormalizeLexically(const std::string& path);

// Normalised UTF-8 form of a request path; nothing when no file can carry
// that name (a NUL inside, a lone surrogate).
std::optional<std::string> ToHostPath(WStringView path);

}  // namespace Orvo::Trellis::Server::Services::HardDisk

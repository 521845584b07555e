// Sixteen-bit text of the plug-in's interface.
#pragma once

#include <string>
#include <string_view>

#include "orvo_service.h"

namespace Orvo::Trellis::Server::Services {

using WString = std::basic_string<WChar>;
using WStringView = std::basic_string_view<WChar>;

// The NUL-terminated text cut to at most `limit` characters; empty for null.
WString BoundedCopy(const WChar* text, std::size_t limit);

}  // namespace Orvo::Trellis::Server::Services

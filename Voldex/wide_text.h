// Sixteen-bit text of the plug-in's interface and its host-side forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvo_service.h"

namespace Orvo::Trellis::Server::Services {

using WString = std::basic_string<WChar>;
using WStringView = std::basic_string_view<WChar>;

// UTF-8 form of the text; nothing when it holds a lone surrogate.
std::optional<std::string> ToUtf8(WStringView text);

// The NUL-terminated text cut to at most `limit` characters; empty for null.
WString BoundedCopy(const WChar* text, std::size_t limit);

}  // namespace Orvo::Trellis::Server::Services

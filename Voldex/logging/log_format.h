// Renders Windows-style wide formats with typed arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "trace_logger.h"

namespace Orvo::Trellis::Logging {

using WStringView = std::basic_string_view<WChar>;

std::string WideToUtf8(WStringView text);

// "%S" narrow text, "%s" wide text, "%d"/"%i"/"%u" integers, "%%" a percent
// sign. A conversion without a matching argument is written as "(?)";
// anything else is copied as it stands.
std::string RenderFormat(WStringView format, std::span<const LogArgument> args);

// The whole message of a record whose first two arguments are the class and
// operation names: formats that start with "%S.%S" name them themselves,
// others get them put in front.
std::string RenderMessage(WStringView format, std::span<const LogArgument> args);

}  // namespace Orvo::Trellis::Logging

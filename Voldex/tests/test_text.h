// Text of the tests: the plug-in's sixteen-bit text and UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "orvo_service.h"

namespace voldex_test {

using Orvo::Trellis::WChar;
using WString = std::basic_string<WChar>;
using WStringView = std::basic_string_view<WChar>;

WString Utf16(std::string_view text);
std::string Utf8(WStringView text);

// The text as it stands between the quotes of a JSON string.
std::string JsonEscaped(std::string_view text);

}  // namespace voldex_test

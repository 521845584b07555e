#pragma once
// The weekly table as the JSON text the power manager reads: members in
// Sunday..Saturday order, ": " after a key and ", " between members and
// items, no other blanks, and every character outside printable ASCII
// escaped (\uXXXX in lowercase hex, surrogate pairs above U+FFFF).
//
//   {"Sunday": ["NA"], "Monday": ["01:00 - 05:30", "13:00 - 16:00"], ...}

#include <string>
#include <string_view>

#include "analyzer/weekday_map.h"

namespace kova {

std::string reply_json(const IntervalTable& table);

// `text` (UTF-8) as a quoted JSON string in the same style. Bytes that are
// not valid UTF-8 are written as U+FFFD.
std::string reply_json_string(std::string_view text);

}  // namespace kova

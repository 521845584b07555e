#pragma once
// Reading the sleep-study XML report into the two ordered record maps.

#include <cstdint>
#include <string>
#include <string_view>

#include "analyzer/sleepstudy_records.h"

namespace kova {

// The namespace that the report declares on its root element. Elements of
// the three entry kinds count only in this namespace.
inline constexpr std::string_view SLEEPSTUDY_NAMESPACE = "http://schemas.microsoft.com/sleepstudy/2012";

// Reports up to this size are read whole and parsed in one call; a year of
// entries takes a few MB. Larger ones are read in pieces, and what the parse
// sets aside beforehand is bounded by this size, whatever the file's.
inline constexpr std::uintmax_t ONE_PIECE_REPORT_SIZE = 16 * 1024 * 1024;

// Reads the whole report and returns both maps; prints nothing. Passes run
// over RecentUsageInstance, then OsStateInstance, then ScenarioInstance
// elements, each in document order, and a later entry with the same time
// stamp replaces the earlier one whole.
// Integer attributes are decimal with an optional sign and blanks around.
// Throws std::runtime_error when the file cannot be read, is not well-formed
// or an entry lacks an attribute (the message names it), and
// std::invalid_argument when an integer attribute is not a decimal integer
// (or does not fit in 64 bits), naming it.
// Nothing is returned on failure. The records, nodes and texts, lie in an
// arena that the returned history owns.
SleepStudyHistory read_sleepstudy_report(const std::string& file_name);

}  // namespace kova

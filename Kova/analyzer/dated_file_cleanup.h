#pragma once
// Removal of the dated files of one report that have grown too old: its
// archives and its process logs, named "<stem>.<YYYY-MM-DD>.<suffix>".

#include <cstdint>
#include <string>
#include <string_view>

#include "time_operation/time_types.h"

namespace kova {

// Walks `folder` in name order and removes each file whose name ends in
// `suffix` and contains `stem` and whose date, the name's second
// "."-separated piece, lies more than `max_age_days` days before `today`.
// Progress lines: "delete <name>" before a removal, "delete <name> failed"
// after a failed one, "transform <suffix> file date failed: <name>" for a
// name without a readable date, which stays. None of these ends the walk; a
// folder that cannot be listed throws std::filesystem::filesystem_error.
void remove_old_dated_files(const std::string& folder, std::string_view stem, std::string_view suffix,
                            std::uint64_t max_age_days, Date today);

}  // namespace kova

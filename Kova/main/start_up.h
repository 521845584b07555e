#pragma once
// Start-up of the program: program and log folders, the main log and its
// rotation, the program logger, the console handler, the analysis engine,
// the command line, and then one offline analysis or the online service.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kova {

// "Kova.log" is moved aside at start-up, and by the logger while the program
// runs, once it is larger than this.
inline constexpr std::uintmax_t MAIN_LOG_ROTATION_SIZE = 50'000'000;

// Renames `kova_log_path` to `prev_kova_log_path`, replacing that file, if
// the file under the name is still larger than `larger_than` bytes when it
// is moved. Writes "create new kova log.." to `out` first, and "delete kova
// log failed" when the rename fails, which leaves both files as they were.
// A log that another run moved meanwhile leaves both files alone, without a
// further line. Never throws.
void rotate_main_log(const std::string& kova_log_path, const std::string& prev_kova_log_path,
                     std::ostream& out, std::uintmax_t larger_than);

// The whole program. `words` is the command line, the program name first.
// Returns the exit status: 0 after a normal end, 1 when start-up failed or
// the run ended in a failure.
int kova_main(const std::vector<std::string>& words);

}  // namespace kova

/*
 * Sweeps one folder for outdated files of a report. The names are gathered and sorted first; then
 * each name that fits the stem and suffix has its age worked out from the date inside it, and only
 * an age beyond the limit leads to a removal. A failure on one name is printed and the next name
 * follows.
 */
#include "analyzer/dated_file_cleanup.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "analyzer/printing.h"
#include "platform/exclusive_file.h"
#include "time_operation/time_operation.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

// Whole days from the date in the name to `today`; throws when the name
// holds no readable date.
std::int64_t age_in_days(const std::string& name, Date today) {
    // For "report_7.2024-03-05.log" the piece is "2024-03-05"; without a second dot it runs to the
    // end of the name.
    const auto first = name.find('.');
    if (first == std::string::npos) throw std::invalid_argument("no date in " + name);
    const auto second = name.find('.', first + 1);
    const std::string piece =
        name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    return (today - date_of(tranform_str_to_datetime(piece, YEAR_MONTH_DATE_FORMAT))).count();
}

}  // namespace

void remove_old_dated_files(const std::string& folder, std::string_view stem, std::string_view suffix,
                            std::uint64_t max_age_days, Date today) {
    // Listing finishes before any removal, so deletions cannot disturb the directory iterator,
    // whose order is unspecified.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        if (!name.ends_with(suffix) || name.find(stem) == std::string::npos) continue;
        std::int64_t age = 0;
        try {
            age = age_in_days(name, today);
        } catch (const std::exception&) {
            print("transform " + std::string(suffix) + " file date failed:", name);
            continue;
        }
        // A date ahead of today is never old.
        if (age <= 0 || static_cast<std::uint64_t>(age) <= max_age_days) continue;
        // With a limit of 7, age 7 stays and age 8 is removed.
        print("delete", name);
        try {
            platform::remove_file((fs::path(folder) / name).string());
        } catch (const std::exception&) {
            print("delete", name, "failed");
        }
    }
}

}  // namespace kova

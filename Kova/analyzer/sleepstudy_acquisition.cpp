// Obtaining a fresh sleep-study report with powercfg and archiving it.

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "analyzer/dated_file_cleanup.h"
#include "analyzer/kova_algorithm.h"
#include "analyzer/report_archive.h"
#include "platform/exclusive_file.h"
#include "platform/file_path.h"
#include "platform/file_stamp.h"
#include "platform/process.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STEM_PREFIX = "sleepstudy_";

bool is_digit_word(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// The days text as a retention limit; a number too large for 64 bits
// exceeds every age.
std::uint64_t retention_days(std::string_view days) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(days.data(), days.data() + days.size(), value);
    if (ec != std::errc() || end != days.data() + days.size()) return std::numeric_limits<std::uint64_t>::max();
    return value;
}

void remove_old_archives(const std::string& directory, const std::string& stem, std::string_view days,
                         Date today) {
    remove_old_dated_files(directory, stem, "zip", retention_days(days), today);
}

// A report counts only when the commands created or rewrote it: the name
// now leads to another file, or the file changed in size or in its times.
// The status-change time catches a rewrite that kept the old modification
// time (a copy that keeps time stamps), which no program can set back.
bool is_fresh(const std::string& path, const std::optional<platform::FileStamp>& before) {
    const auto now = platform::stamp_of_file(path);
    return now && (!before || *now != *before);
}

void run_powercfg(const std::vector<std::string>& argv) {
    // The child writes to the same console: let the lines so far go first.
    flush_output();
    run_process_and_wait(argv);  // only the files decide, not the exit code
}

}  // namespace

std::string Kova_Algorithm::generate_sleepstudy(const std::string& days, const std::string& current_directory,
                                                std::int64_t retry_count) {
    if (!is_digit_word(days)) {
        throw std::invalid_argument("days of sleepstudy must be decimal digits, got '" + days + "'");
    }
    const std::string sleepstudy_name = std::string(STEM_PREFIX) + days;
    const std::string sleepstudy_html_path = current_directory + sleepstudy_name + ".html";
    const std::string sleepstudy_xml_path = current_directory + sleepstudy_name + ".xml";

    for (std::int64_t retries_left = retry_count;; --retries_left) {
        const DateTime now = now_local();
        const std::string today = transform_datetime_to_str(now, YEAR_MONTH_DATE_FORMAT);

        if (fs::exists(platform::file_path(current_directory))) {
            remove_old_archives(current_directory, sleepstudy_name, days, date_of(now));
        } else {
            fs::create_directory(platform::file_path(current_directory));
        }

        print("generating sleepstudy..");
        const auto html_before = platform::stamp_of_file(sleepstudy_html_path);
        const auto xml_before = platform::stamp_of_file(sleepstudy_xml_path);
        run_powercfg({"powercfg", "/sleepstudy", "/duration", days, "/output", sleepstudy_html_path});
        run_powercfg({"powercfg", "/sleepstudy", "/xml", "/duration", days, "/output", sleepstudy_xml_path});

        if (is_fresh(sleepstudy_html_path, html_before) && is_fresh(sleepstudy_xml_path, xml_before)) {
            const std::string archive_path = current_directory + sleepstudy_name + "." + today + ".zip";
            print("save sleepstudy zip file to:", archive_path);
            write_stored_archive(archive_path, {{sleepstudy_name + ".html", sleepstudy_html_path},
                                                {sleepstudy_name + ".xml", sleepstudy_xml_path}});
            return sleepstudy_name + ".xml";
        }
        if (retries_left <= 0) break;
        print("trying to generating sleepstudy again");
    }
    print("[Warning] cannot find sleepstudy files to zip");
    return "";
}

}  // namespace kova

/*
 * Turns the idle intervals of a table, texts such as "23:05 - 6:30", into a fixed-size byte record
 * and writes it to a file. Each entry is cut at " - " and then at the colons, and every hour or
 * minute text becomes one byte at a position computed from its day and its index in that day's
 * list. The first entry that cannot be read or placed ends the run with an exception.
 */
#include "analyzer/schedule_record.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "platform/exclusive_file.h"

namespace kova {
namespace {

constexpr std::uint8_t kHeader = 0x39;
constexpr std::uint8_t kFiller = 0xFF;

// A missing separator returns the whole text, so seconds and trailing parts stay optional.
std::string_view before(std::string_view text, std::string_view sep) {
    const auto at = text.find(sep);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

// "HH:MM" or "H:M", seconds ignored: the hour and minute texts.
std::pair<std::string_view, std::string_view> hour_and_minute(std::string_view time,
                                                               std::string_view entry) {
    const auto colon = time.find(':');
    if (colon == std::string_view::npos) {
        throw std::out_of_range("interval time without ':' in '" + std::string(entry) + "'");
    }
    return {time.substr(0, colon), before(time.substr(colon + 1), ":")};
}

// The decimal digits as written, taken as a hexadecimal byte: "23" -> 0x23.
std::uint8_t bcd_byte(std::string_view digits, std::string_view entry) {
    unsigned value = 0;
    bool ok = !digits.empty() && digits.size() <= 2;
    for (char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else { ok = false; break; }
        // "45" gives 4 * 16 + 5 = 69, which is 0x45.
        value = value * 16 + d;
    }
    // Empty, overlong and non-hexadecimal texts all end here, so a value left incomplete by the
    // break is never returned.
    if (!ok) {
        throw std::invalid_argument("'" + std::string(digits) + "' of '" + std::string(entry) +
                                    "' is no hour or minute");
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

ScheduleRecord make_schedule_record(const IntervalTable& table) {
    ScheduleRecord record;
    record.fill(kFiller);
    record[0] = kHeader;
    for (std::size_t i = 0; i < IntervalTable::size(); ++i) {
        const IntervalList& list = table.at(i);
        for (std::size_t j = 0; j < list.size(); ++j) {
            const std::string_view entry = list[j];
            // Later entries do not move up, since the slot comes from j and not from a count of
            // written intervals.
            if (entry == "NA") continue;
            const auto sep = entry.find(" - ");
            if (sep == std::string_view::npos) {
                throw std::out_of_range("interval without ' - ': '" + std::string(entry) + "'");
            }
            const auto [start_hour, start_minute] = hour_and_minute(entry.substr(0, sep), entry);
            const auto [end_hour, end_minute] =
                hour_and_minute(before(entry.substr(sep + 3), " - "), entry);
            // Each j spans 28 bytes, four per day: i = 2 and j = 1 give 1 + 28 + 8 = 37, so bytes
            // 37 to 40.
            const std::size_t slot = 1 + 28 * j + 4 * i;
            // A slot may start at 124 at the latest: with j = 4, i = 2 gives 121 and fits, i = 3
            // gives 125 and throws.
            if (slot + 3 >= record.size()) {
                throw std::out_of_range("too many intervals on " + std::string(IntervalTable::key(i)) +
                                        " for the schedule record");
            }
            record[slot] = bcd_byte(start_hour, entry);
            record[slot + 1] = bcd_byte(start_minute, entry);
            record[slot + 2] = bcd_byte(end_hour, entry);
            record[slot + 3] = bcd_byte(end_minute, entry);
        }
    }
    return record;
}

void write_schedule_record(const ScheduleRecord& record, const std::string& path) {
    platform::replace_file(path, std::vector<std::uint8_t>(record.begin(), record.end()));
}

void Kova_Algorithm::generate_wmi_format() {
    // Every byte is known before the file is touched, so a bad entry cannot
    // leave the program without its record.
    const ScheduleRecord record = make_schedule_record(get_idle_interval_of_day());
    write_schedule_record(record, SCHEDULE_RECORD_FILE_NAME);
}

}  // namespace kova

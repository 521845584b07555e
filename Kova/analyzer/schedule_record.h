#pragma once
// The 128-byte schedule record: a header byte and, per weekday and interval,
// start and end hours and minutes as packed BCD.

#include <array>
#include <cstdint>
#include <string>

#include "analyzer/weekday_map.h"

namespace kova {

inline constexpr const char* SCHEDULE_RECORD_FILE_NAME = "wmi_of_idle_intervals.txt";
inline constexpr std::size_t SCHEDULE_RECORD_SIZE = 128;

using ScheduleRecord = std::array<std::uint8_t, SCHEDULE_RECORD_SIZE>;

// Byte 0 is 0x39; interval j of weekday i (Sunday = 0) fills bytes
// 1 + 28j + 4i .. +3; everything else is 0xFF. "NA" entries keep their slot
// empty. Throws std::out_of_range / std::invalid_argument for an entry that
// is no interval text or does not fit into the record.
ScheduleRecord make_schedule_record(const IntervalTable& table);

// Replaces the file at `path` with the record, whole or not at all: a link
// there is replaced, not written through; a folder there makes it fail.
void write_schedule_record(const ScheduleRecord& record, const std::string& path);

}  // namespace kova

#pragma once
// What the schedule record tests of both platforms share: the empty record,
// tables by day, the file's bytes, and a folder of its own per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analyzer/schedule_record.h"

namespace kova {

inline ScheduleRecord empty_record() {
    ScheduleRecord r;
    r.fill(0xFF);
    r[0] = 0x39;
    return r;
}

inline IntervalTable table_of(std::map<std::string, IntervalList> days) {
    IntervalTable t;
    for (auto& [day, list] : days) t.at(day) = list;
    return t;
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The record file's path in a fresh folder, removed afterwards.
class ScheduleRecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kova_record_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / SCHEDULE_RECORD_FILE_NAME;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::set<std::string> names_in_folder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

}  // namespace kova

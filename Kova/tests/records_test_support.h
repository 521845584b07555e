#pragma once
// Helpers shared by the sleep-study record tests: temp folders, small files,
// the fixture and tool folders.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "test_environment.h"

namespace kova::test {

inline std::filesystem::path data_dir() { return std::filesystem::path(KOVA_TEST_DATA_DIR); }
inline std::filesystem::path sleepstudy_data(const std::string& name) { return data_dir() / "sleepstudy" / name; }
inline std::filesystem::path tools_dir() { return data_dir().parent_path() / "tools"; }
inline std::filesystem::path examples_dir() { return data_dir().parent_path().parent_path() / "examples"; }

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("kova_records_" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the engine takes it: ending with the separator.
    std::string folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        set_environment_variable(name, value);
    }
    ~ScopedEnv() {
        if (had_) {
            set_environment_variable(name_, old_);
        } else {
            set_environment_variable(name_, std::nullopt);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace kova::test

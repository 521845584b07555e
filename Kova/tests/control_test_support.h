#pragma once
// Test helper for the program-control tests: a temp program folder with its
// log folder, the program logger on a file there with its console copy
// captured, and the logger installed as the process-wide one.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "log_capture.h"
#include "logger/process_logger.h"
#include "logger/program_logger.h"
#include "main/kova_control.h"
#include "platform/program_location.h"
#include "temp_folder.h"

namespace kova::test {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Up to `count` bytes of `path` from `offset` on: a part of a large file
// without reading the rest.
inline std::string read_file_part(const std::filesystem::path& path, std::uintmax_t offset,
                                  std::uintmax_t count = UINTMAX_MAX) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::uintmax_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (!in || end <= offset) return {};
    std::string bytes(static_cast<std::size_t>(std::min(count, end - offset)), '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::filesystem::path fixture_report(const std::string& name) {
    return std::filesystem::path(KOVA_TEST_DATA_DIR) / "sleepstudy" / name;
}

class ControlFixture {
public:
    ControlFixture()
        : logger_(std::make_unique<Kova_Logger>((folder_.path() / "Kova.log").string(), capture_.stream())),
          installation_(*logger_) {
        kova_control.set_current_directory(folder_.str() + platform::FOLDER_SEPARATOR);
        kova_control.set_log_path();
        std::filesystem::create_directory(log_folder());
    }

    std::filesystem::path program_folder() const { return folder_.path(); }
    std::filesystem::path log_folder() const { return folder_.path() / "log"; }
    Kova_Logger& logger() { return *logger_; }
    const LogCapture& log() const { return capture_; }

    // Copies a report of the test data into the log folder.
    void put_report(const std::string& fixture, const std::string& name) {
        std::filesystem::copy_file(fixture_report(fixture), log_folder() / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    Kova_Control kova_control;

private:
    TempFolder folder_;
    LogCapture capture_;
    std::unique_ptr<Kova_Logger> logger_;
    ProgramLoggerInstallation installation_;
};

}  // namespace kova::test

/*
 * Lets a test start the program in folders of its own and look at what it leaves behind. The
 * constructor lays out the folders, put_report and set_environment prepare a case, and run builds
 * the options, waits for the exit and keeps the error text. Only then do output, main_log and
 * error_text show the result of that run. Everything lies below one temp root, so two
 * installations don't meet, while repeated runs of one installation share its folders.
 */
#pragma once
// Test helper: one installed copy of the Kova program in a temp folder, with
// its log folder, a working folder, a private pipe folder and a stand-in
// powercfg first on PATH, run as a child process to its end.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control_test_support.h"
#include "platform/file_path.h"
#include "platform/program_location.h"
#include "program_process.h"
#include "temp_folder.h"
#include "test_environment.h"
#include "time_operation/clock.h"
#include "time_operation/time_operation.h"

#ifndef KOVA_PROGRAM_PATH
#error "the tests need the path of the Kova program"
#endif

namespace kova::test {

// Goes up two levels from the test data folder. parent_path only strips a trailing separator if
// there is one, so KOVA_TEST_DATA_DIR has to come without it.
inline const std::filesystem::path kSampleReport =
    std::filesystem::path(KOVA_TEST_DATA_DIR).parent_path().parent_path() / "examples" / "sleepstudy_28.xml";

// Today's local date, or a day before it, as the program writes dates.
inline std::string today_text(int days_back = 0) {
    // Whole days are taken off before formatting, so one day back from the first of a month gives
    // the last day of the month before.
    return transform_datetime_to_str(DateTime{today_local() - std::chrono::days{days_back}}, YEAR_MONTH_DATE_FORMAT);
}

// How many times part occurs in text.
inline std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa". An
    // empty part matches at each position, one time more than the text has characters.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Standard output as written, with the platform's line ends made "\n".
inline std::string with_newlines(std::string text) {
    const std::string line_end = TEXT_LINE_END;
    if (line_end == "\n") return text;
    std::string result;
    for (std::size_t at = 0;;) {
        const auto found = text.find(line_end, at);
        // Copies up to the next line end, or the rest if there is none, which also ends the loop.
        // With "\r\n" as line end, "a\r\nb" becomes "a", "\n", "b"; a lone "\n" is copied as it
        // is.
        result.append(text, at, found == std::string::npos ? std::string::npos : found - at);
        if (found == std::string::npos) return result;
        result += '\n';
        at = found + line_end.size();
    }
}

class Installation {
public:
    explicit Installation(const std::string& program_folder_name = "Kova program")
        : program_folder_(root_.path() / platform::file_path(program_folder_name)) {
        namespace fs = std::filesystem;
        const fs::path program(KOVA_PROGRAM_PATH);
        fs::create_directory(program_folder());
        // The program's log folder lies beside the program file, so each installation needs its
        // own copy to keep the logs apart.
        fs::copy_file(program, program_folder() / program.filename());
        program_file_ = program_folder() / program.filename();
        fs::create_directory(pipe_folder());
        // Replaces the rights that the process defaults gave the new folder, leaving access to the
        // owner only.
        fs::permissions(pipe_folder(), fs::perms::owner_all);
        fs::create_directory(working_folder());
    }

    const std::filesystem::path& program_folder() const { return program_folder_; }
    std::filesystem::path log_folder() const { return program_folder_ / "log"; }
    std::filesystem::path pipe_folder() const { return root_.path() / "pipe"; }
    std::filesystem::path working_folder() const { return root_.path() / "work"; }
    std::filesystem::path output_path() const { return root_.path() / "stdout.txt"; }
    std::filesystem::path powercfg_log() const { return root_.path() / "powercfg.log"; }
    // The log folder as the program names it: UTF-8, ending in the separator.
    std::string log_folder_text() const { return platform::path_text(log_folder()) + platform::FOLDER_SEPARATOR; }

    std::string raw_output() const { return read_file(output_path()); }
    std::string output() const { return with_newlines(raw_output()); }
    std::string main_log() const { return read_file(log_folder() / "Kova.log"); }

    void put_report(const std::filesystem::path& source, const std::string& name) {
        // The constructor doesn't make the log folder, so a report placed before the first run
        // needs it made here. If it exists already, the call changes nothing.
        std::filesystem::create_directories(log_folder());
        std::filesystem::copy_file(source, log_folder() / platform::file_path(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    ProgramOptions options(std::vector<std::string> words) const {
        ProgramOptions options;
        options.argv = {platform::path_text(program_file_)};
        options.argv.insert(options.argv.end(), words.begin(), words.end());
        options.working_folder = platform::path_text(working_folder());
        options.output_path = platform::path_text(output_path());
        // getenv gives null if PATH isn't set; the list below then uses an empty text, since
        // adding a null pointer to a string is undefined.
        const char* path = std::getenv("PATH");
        const std::filesystem::path fake_powercfg = std::filesystem::path(KOVA_FAKE_POWERCFG_DIR).lexically_normal();
        options.environment = {
            {"PATH", platform::path_text(fake_powercfg) + PATH_LIST_SEPARATOR + (path ? path : "")},
            {"KOVA_PIPE_DIR", platform::path_text(pipe_folder())},
            {"FAKE_POWERCFG_LOG", platform::path_text(powercfg_log())},
            {"FAKE_POWERCFG_XML_SOURCE", platform::path_text(kSampleReport.lexically_normal())},
        };
        // Comes last so that a value from set_environment replaces a default of the same name,
        // even PATH.
        for (const auto& [name, value] : extra_environment_) options.environment[name] = value;
        return options;
    }

    void set_environment(const std::string& name, const std::string& value) { extra_environment_[name] = value; }

    // Runs the program to its end and returns its exit status.
    int run(std::vector<std::string> words, std::vector<int> closed_streams = {}) {
        ProgramOptions opts = options(std::move(words));
        opts.closed_streams = std::move(closed_streams);
        ProgramProcess process(opts);
        const std::optional<int> status = process.wait_for_exit();
        // Read after the wait so that it covers the whole run. The next run replaces it.
        last_error_text_ = process.error_text();
        // A run without an exit status gives -1, so a test that expects a normal status fails
        // plainly.
        return status.value_or(-1);
    }

    const std::string& error_text() const { return last_error_text_; }

private:
    // Must stay ahead of program_folder_: members are initialised in the order they are declared,
    // and that folder is derived from root_.path().
    TempFolder root_;
    std::filesystem::path program_folder_;
    std::filesystem::path program_file_;
    std::string last_error_text_;
    std::map<std::string, std::string> extra_environment_;
};

}  // namespace kova::test

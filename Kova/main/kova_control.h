#pragma once
// The options object of the program: what the command line asked for, and
// the run of one analysis with its optional per-run process log.
//
// Command-line values stay texts exactly as typed; numbers are compared by
// value only where a decision needs them. Folder texts end in the path
// separator, so file names are appended directly.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "main/process_log.h"
#include "platform/console_events.h"

namespace kova {

// Days of report asked for when the command line names none, and the least
// number accepted.
inline constexpr std::string_view DEFAULT_ANALYZE_DAYS = "14";
inline constexpr std::int64_t MINIMUM_ANALYZE_DAYS = 14;

// The console control handler: logs "on_exit", sends out the progress lines
// written so far (a block that the main thread is writing included), and
// ends this process, and only this one, with exit status 1. It waits as
// long as the output takes bytes, but not once it has taken nothing for
// about 2 seconds since the event or its last progress, whichever is later,
// nor more than about 30 seconds in all, so that an output that nobody
// reads cannot keep the process. Both arguments are ignored:
// every event is handled alike.
void on_exit(int sig, const void* func = nullptr);

class Kova_Control {
public:
    Kova_Control();
    Kova_Control(const Kova_Control&) = delete;
    Kova_Control& operator=(const Kova_Control&) = delete;

    // Applies one command-line word; accepts every word (see the .cpp for the
    // grammar). Unusable words are logged and turn the analysis off.
    void argument_parser(const std::string& argument);

    // The words after the program name, each applied by argument_parser in
    // order. When there is at least one, the trigger days then default to
    // the days; online, trigger days that are no whole number turn the
    // analysis off ("invalid argument"), since only online runs count them.
    void apply_arguments(const std::vector<std::string>& words);

    // The log folder: the program folder followed by "log/".
    void set_log_path();

    // "sleepstudy_<days>.<today>", the base name of the process log.
    std::string get_sleepstudy_name() const;

    // Open and close the per-run process log; both do nothing without "-log".
    // Closing throws the failure of any write to the log.
    void start_Kova_process_log();
    void stop_Kova_process_log();

    // One analysis: makes a report first when no report file is named, then
    // analyses it. Returns "NA" or the weekly table once its lines are out;
    // failures pass on, a failed output's included unless output failures
    // are only reported (see set_output_failures).
    AnalyzeResult run_Kova_process(Kova_Algorithm& kova_alg);

    // Logs "called set_exit_handler" and hands every console control event
    // to `func` from now on, on a thread of its own. Call on the main thread
    // before any other thread starts.
    void set_exit_handler(std::function<void(int)> func);

    void set_trigger_days(const std::string& days) { _trigger_days = days; }
    void set_current_directory(const std::string& current_directory) { _current_directory = current_directory; }
    void set_file_name(const std::string& file_name) { _file_name = file_name; }
    bool is_Pemrow_online() const { return _is_Pemrow_online; }
    bool is_analyze_need() const { return _is_analyze_need; }
    // Nothing while unset, else the text as typed.
    const std::optional<std::string>& get_trigger_days() const { return _trigger_days; }
    const std::string& get_current_directory() const { return _current_directory; }
    bool get_is_from_now_on() const { return _is_from_now_on; }
    const std::string& get_picture_action() const { return _picture_action; }
    const std::string& get_days() const { return _analyze_days; }
    bool is_save_result_to_log() const { return _is_save_result_to_log; }
    const std::string& get_log_path() const { return _log_path; }
    const std::string& get_file_name() const { return _file_name; }

private:
    bool _is_analyze_need = true;
    // Set by "-force"; nothing reads it.
    bool _is_from_now_on = false;
    std::string _analyze_days{DEFAULT_ANALYZE_DAYS};
    std::string _file_name;
    std::string _current_directory;
    std::string _log_path;
    bool _is_save_result_to_log = false;
    bool _is_Pemrow_online = false;
    std::optional<std::string> _trigger_days;
    std::string _picture_action = "no";

    std::unique_ptr<ProcessLog> _process_log;
    std::unique_ptr<platform::ConsoleEventWatcher> _exit_handler;
};

}  // namespace kova

#include "main/kova_control.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "logger/process_logger.h"
#include "main/decimal_text.h"
#include "platform/program_location.h"
#include "time_operation/clock.h"
#include "time_operation/time_operation.h"

namespace kova {

namespace {

constexpr std::array<std::string_view, 7> HELP_LINES = {
    "1. [-force]: Kova will analyze sleepstudy after n days from now, it should be companied with a integer",
    "2. [integer]: enter an integer will generate sleepstudy with given integer days",
    "3. [*.xml]: enter n exist *.xml will jump over generating sleepstudy part and analyze sleepstudy "
    "immedialety",
    "4. [-log]: the result will save to log instead of show on console",
    "5. [-Pemrow]: Kova will communicate with Pemrow",
    "6. [trigger-(integer)]: enter an integer follows the string \"trigger-\" will let online Kova trigger "
    "only after entered days",
    "7. [-pic=(option)]: Kova will draw a picture for all idle and intersection. Option \"show\" will pop up "
    "picture after analyzing, option \"save\" will save picture after analyzing",
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text after the first `mark` up to the next `mark` or the end.
std::string between_first_two(std::string_view text, char mark) {
    const std::size_t first = text.find(mark);
    const std::size_t next = text.find(mark, first + 1);
    return std::string(text.substr(first + 1, next == std::string_view::npos ? std::string_view::npos
                                                                             : next - first - 1));
}

// The console control handler gives up on a step that has been at work
// this long without the output taking a byte, and on them all after the
// second limit.
constexpr std::chrono::seconds EXIT_STALL_LIMIT{2};
constexpr std::chrono::seconds EXIT_TOTAL_LIMIT{30};
constexpr std::chrono::milliseconds EXIT_WATCH_PERIOD{20};

using Clock = std::chrono::steady_clock;

// One step of the handler on a thread of its own, which the end of the
// process may leave behind: a step stuck on an output that nobody reads
// cannot keep the process.
class ExitStep {
public:
    // False when no thread could be had: the end comes first.
    bool start(std::function<void()> task) {
        try {
            std::thread([state = state_, task = std::move(task)] {
                state->set([](State& s) { s.started_at = Clock::now(); });
                try {
                    task();
                } catch (...) {
                    // The process ends in any case.
                }
                state->set([](State& s) { s.done = true; });
            }).detach();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Waits until the step is done, `given_up` says so (it sees when the
    // step started, if it has), or `deadline` has come. A step that has not
    // started yet waits for a busy machine, not on an output.
    template <class GivenUp>
    void wait(Clock::time_point deadline, GivenUp given_up) {
        std::unique_lock<std::mutex> hold(state_->mutex);
        for (;;) {
            if (state_->done || Clock::now() >= deadline || given_up(state_->started_at)) return;
            state_->changed.wait_for(hold, EXIT_WATCH_PERIOD);
        }
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Clock::time_point> started_at;
        bool done = false;

        template <class Change>
        void set(Change change) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                change(*this);
            }
            changed.notify_all();
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

void on_exit(int /*sig*/, const void* /*func*/) {
    // The handler itself takes no lock of the output or the logger: the main
    // thread may hold them, stuck in a write to an output that nobody reads.
    const Clock::time_point event = Clock::now();
    const Clock::time_point deadline = event + EXIT_TOTAL_LIMIT;
    // The output ends with the lines made before the event: none starts
    // from here on.
    close_output();

    // The record first, and at once: its outputs are not watched, so a
    // record that takes long after its start is left behind.
    if (Kova_Logger* logger = installed_program_logger()) {
        ExitStep record;
        if (record.start([logger] { logger->info_without_output("on_exit"); })) {
            record.wait(deadline, [](const std::optional<Clock::time_point>& started_at) {
                return started_at && Clock::now() - *started_at >= EXIT_STALL_LIMIT;
            });
        }
    }

    // Then every line written before the event, a block that the main
    // thread is writing included, for as long as the output takes bytes.
    ExitStep lines;
    if (lines.start([] { flush_output_before_end(); })) {
        lines.wait(deadline, [event](const std::optional<Clock::time_point>&) {
            // Only a write that waits can stall; a step waiting for its turn
            // on a busy machine does not. How long it has waited comes from
            // the writer, not from how often this thread gets to look, and
            // counts from the event at the earliest: a reader that let the
            // output wait before it still gets its time to take the block.
            const OutputProgress now = output_progress();
            return now.writing && Clock::now() - std::max(now.moved_at, event) >= EXIT_STALL_LIMIT;
        });
    }
    platform::end_this_process(1);
}

Kova_Control::Kova_Control() = default;

// First match wins; exact tests are case-sensitive and compare whole words.
void Kova_Control::argument_parser(const std::string& argument) {
    Kova_Logger& logger = program_logger();
    if (argument == "-help") {
        for (std::string_view line : HELP_LINES) logger.info(line);
        _is_analyze_need = false;
    } else if (argument == "-force") {
        _is_from_now_on = true;
    } else if (contains(argument, ".xml")) {
        _file_name = argument;
    } else if (is_decimal_digits(argument)) {
        logger.info("analyze days: %s", argument);
        _analyze_days = argument;
        if (compare_decimal(argument, MINIMUM_ANALYZE_DAYS) < 0) {
            logger.info("days should over 14, abort analyzing");
            _is_analyze_need = false;
            return;
        }
        if (!_trigger_days) _trigger_days = argument;
    } else if (argument == "-log") {
        _is_save_result_to_log = true;
    } else if (argument == "-Pemrow") {
        _is_Pemrow_online = true;
    } else if (contains(argument, "trigger-")) {
        _trigger_days = between_first_two(argument, '-');
        logger.info("trigger days: %s", *_trigger_days);
    } else if (contains(argument, "-pic") && contains(argument, "=")) {
        _picture_action = between_first_two(argument, '=');
        logger.info("picture action: %s", _picture_action);
    } else {
        logger.info("invalid argument");
        _is_analyze_need = false;
    }
}

void Kova_Control::apply_arguments(const std::vector<std::string>& words) {
    if (words.empty()) return;
    for (const std::string& word : words) argument_parser(word);
    if (!_trigger_days) _trigger_days = get_days();
    // The service compares whole days with them; anything else could only
    // fail there, at the first due request.
    if (_is_Pemrow_online && !is_decimal_digits(*_trigger_days)) {
        program_logger().info("invalid argument");
        _is_analyze_need = false;
    }
}

void Kova_Control::set_log_path() { _log_path = get_current_directory() + "log" + platform::FOLDER_SEPARATOR; }

std::string Kova_Control::get_sleepstudy_name() const {
    return "sleepstudy_" + get_days() + "." +
           transform_datetime_to_str(DateTime{today_local()}, YEAR_MONTH_DATE_FORMAT);
}

void Kova_Control::start_Kova_process_log() {
    if (!is_save_result_to_log()) return;
    _process_log.reset();
    _process_log = std::make_unique<ProcessLog>(get_log_path() + get_sleepstudy_name() + ".log");
}

void Kova_Control::stop_Kova_process_log() {
    if (!is_save_result_to_log() || !_process_log) return;
    const std::unique_ptr<ProcessLog> process_log = std::move(_process_log);
    process_log->finish();
}

AnalyzeResult Kova_Control::run_Kova_process(Kova_Algorithm& kova_alg) {
    start_Kova_process_log();
    // On a failure the process log keeps what was written so far, and the
    // output goes back where it was.
    struct StopOnFailure {
        Kova_Control& control;
        bool done = false;
        ~StopOnFailure() {
            if (done) return;
            control._process_log.reset();
            try {
                flush_output();
            } catch (...) {
                // A failing output must not hide the run's own failure.
            }
        }
    } stop_on_failure{*this};

    if (get_file_name().empty()) set_file_name(kova_alg.generate_sleepstudy(get_days(), get_log_path()));
    AnalyzeResult result = kova_alg.analyze_sleepstudy(get_log_path(), get_file_name(), is_save_result_to_log(),
                                                       get_picture_action());
    // The run's lines are out before its result is; an output that failed
    // fails the run.
    stop_on_failure.done = true;
    stop_Kova_process_log();
    flush_output();
    return result;
}

void Kova_Control::set_exit_handler(std::function<void(int)> func) {
    program_logger().info("called set_exit_handler");
    _exit_handler = std::make_unique<platform::ConsoleEventWatcher>(std::move(func));
}

}  // namespace kova

#include "main/start_up.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "analyzer/kova_algorithm.h"
#include "logger/process_logger.h"
#include "logger/program_logger.h"
#include "main/kova_control.h"
#include "main/online_service.h"
#include "platform/file_path.h"
#include "platform/program_location.h"
#include "platform/shared_log_file.h"

namespace kova {

namespace fs = std::filesystem;

namespace {

// Everything start-up creates, in an order whose reverse is a safe end: the
// online service joins its receiver first, the console handler stops before
// the logger it writes to goes away.
struct Program {
    std::unique_ptr<Kova_Logger> logger;
    std::optional<ProgramLoggerInstallation> logger_installation;
    Kova_Control kova_control;
    std::unique_ptr<Kova_Algorithm> kova_alg;
    std::unique_ptr<Online_Service> online_service;
};

// Steps up to the engine; a failure here ends the program with status 1.
void prepare(Program& program) {
    Kova_Control& kova_control = program.kova_control;
    kova_control.set_current_directory(platform::program_folder());
    kova_control.set_log_path();

    const std::string kova_log_path = kova_control.get_log_path() + "Kova.log";
    const std::string prev_kova_log_path = kova_control.get_log_path() + "Kova_prev.log";

    if (fs::exists(platform::file_path(kova_log_path))) {
        // A run starting beside this one may have moved it just now.
        std::error_code moved;
        const std::uintmax_t file_size = fs::file_size(platform::file_path(kova_log_path), moved);
        if (!moved && file_size > MAIN_LOG_ROTATION_SIZE) {
            rotate_main_log(kova_log_path, prev_kova_log_path, std::cout, MAIN_LOG_ROTATION_SIZE);
        }
    } else {
        fs::create_directory(platform::file_path(kova_control.get_log_path()));
    }

    program.logger = std::make_unique<Kova_Logger>(kova_log_path, std::cerr,
                                                   LogRotation{prev_kova_log_path, MAIN_LOG_ROTATION_SIZE});
    program.logger->set_before_record(flush_output);
    program.logger_installation.emplace(*program.logger);
    kova_control.set_exit_handler([](int sig) { on_exit(sig); });
    program.kova_alg = std::make_unique<Kova_Algorithm>();
}

// The command line and the chosen mode; failures go to the caller's catch-all.
void run(Program& program, const std::vector<std::string>& words) {
    Kova_Control& kova_control = program.kova_control;
    Kova_Logger& logger = *program.logger;
    if (words.size() <= 1) {
        logger.info("generating sleepstudy with default days - %s", kova_control.get_days());
    } else {
        kova_control.apply_arguments(std::vector<std::string>(words.begin() + 1, words.end()));
    }

    if (kova_control.is_Pemrow_online()) {
        program.online_service = std::make_unique<Online_Service>(kova_control, *program.kova_alg, logger);
        program.online_service->start();
        program.online_service->service_loop();
    } else if (kova_control.is_analyze_need()) {
        program.kova_alg->set_Kova_status(false);
        logger.info("Kova is offline");
        kova_control.run_Kova_process(*program.kova_alg);
    }
}

}  // namespace

void rotate_main_log(const std::string& kova_log_path, const std::string& prev_kova_log_path,
                     std::ostream& out, std::uintmax_t larger_than) {
    out << "create new kova log.." << std::endl;
    // One rename, as the logger moves it while running: a run that is still
    // writing to the log follows the name at its next record, and nothing it
    // writes meanwhile falls between a copy and a delete. The size is judged
    // again on the file that is moved: a run that moved the log while this
    // one waited (on its output, say) may have started a new one under the
    // name, which must not go over the log it moved.
    try {
        platform::move_log_file(kova_log_path, prev_kova_log_path, larger_than);
    } catch (const std::exception&) {
        out << "delete kova log failed" << std::endl;
    }
}

int kova_main(const std::vector<std::string>& words) {
    Program program;
    try {
        prepare(program);
    } catch (const std::exception& failure) {
        std::cerr << "Kova could not start: " << failure.what() << std::endl;
        return 1;
    }

    int status = 0;
    try {
        run(program, words);
        flush_output();
    } catch (...) {
        program.logger->error("Kova crashed. Error: %s", std::current_exception());
        status = 1;
    }
    return status;
}

}  // namespace kova

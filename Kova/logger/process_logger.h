#pragma once
// The program logger as the process-wide logger: the options object and the
// console control handler reach it here. Start-up installs it as soon as it
// exists; tests install their own.

#include "logger/program_logger.h"

namespace kova {

// The installed logger, or null while none is installed. Any thread.
Kova_Logger* installed_program_logger() noexcept;

// The installed logger; std::logic_error when none is installed.
Kova_Logger& program_logger();

// Installs `logger` for the lifetime of the object, then puts back the one
// installed before. The logger must outlive the installation.
class ProgramLoggerInstallation {
public:
    explicit ProgramLoggerInstallation(Kova_Logger& logger) noexcept;
    ~ProgramLoggerInstallation();
    ProgramLoggerInstallation(const ProgramLoggerInstallation&) = delete;
    ProgramLoggerInstallation& operator=(const ProgramLoggerInstallation&) = delete;

private:
    Kova_Logger* previous_;
};

}  // namespace kova

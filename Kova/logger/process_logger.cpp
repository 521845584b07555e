/*
 * Holds the current logger in one atomic pointer, which each installation swaps and later
 * restores.
 */
#include "logger/process_logger.h"

#include <atomic>
#include <stdexcept>

namespace kova {

namespace {
std::atomic<Kova_Logger*> installed{nullptr};
}

Kova_Logger* installed_program_logger() noexcept { return installed.load(); }

Kova_Logger& program_logger() {
    Kova_Logger* logger = installed.load();
    if (logger == nullptr) throw std::logic_error("the program logger is not installed");
    return *logger;
}

ProgramLoggerInstallation::ProgramLoggerInstallation(Kova_Logger& logger) noexcept
    : previous_(installed.exchange(&logger)) {}

// Installations must end in reverse order: with A then B installed, ending A first would let B's
// end put A back.
ProgramLoggerInstallation::~ProgramLoggerInstallation() { installed.store(previous_); }

}  // namespace kova

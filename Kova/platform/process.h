#pragma once
// Starting a helper program and waiting for it, without a command interpreter.

#include <string>
#include <vector>

namespace kova {

// Starts the program named by argv[0], searched on PATH, with the argument
// vector as given; the child inherits this process's standard streams and
// nothing else this process holds open. Blocks until the child ends and
// returns its exit status (128 + signal number when a signal ended it).
// Throws std::system_error when the child cannot be started (for example, no
// such program on PATH) and std::invalid_argument for an empty argument
// vector.
int run_process_and_wait(const std::vector<std::string>& argv);

}  // namespace kova

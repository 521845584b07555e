#pragma once
// Starting a helper program and waiting for it, without a command interpreter.

#include <string>
#include <vector>

namespace kova {

// Starts the program named by argv[0] with the argument vector as given and
// blocks until it ends. A bare name is searched in the folders of PATH only,
// never in the current folder or this program's folder unless PATH names
// them (where programs carry an extension, the usual one is added); a name
// with a folder part is used as it is. No command interpreter sees the
// arguments: each reaches the program unchanged. Where the platform hands a
// child one command line, words made only of ASCII letters, digits and
// - / . _ are written bare and every other word (so every full path) in
// double quotes, escaped so that the platform's standard parser gives back
// the same words.
//
// The child inherits this process's standard streams and no other open
// file, pipe or handle. Returns its exit status (on platforms with signals,
// 128 + the signal number when a signal ended it). Throws std::system_error
// when the child cannot be started (for example, no such program on PATH)
// and std::invalid_argument for an empty argument vector or an argument the
// platform cannot pass on (a zero character; a double quote in the program
// name where there is one command line).
int run_process_and_wait(const std::vector<std::string>& argv);

}  // namespace kova

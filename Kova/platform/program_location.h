#pragma once
// What start-up needs of the operating system: where the running program
// lies, the words of its command line, its standard streams and where the
// libraries it loads later are looked for.

#include <string>
#include <vector>

namespace kova::platform {

// The character that ends a folder text, so that a file name can be
// appended to it directly.
extern const char FOLDER_SEPARATOR;

// The folder that holds the running program's executable file, as UTF-8
// text ending in FOLDER_SEPARATOR. Throws std::system_error when it cannot
// be found.
std::string program_folder();

// The words of the program's command line as UTF-8 texts, the program name
// first. `argc` and `argv` are those that main received; a platform whose
// main gets the words in another encoding reads them afresh.
std::vector<std::string> command_line_words(int argc, char** argv);

// Libraries that the process loads by name from now on are looked for in
// the program folder and the system's folders, never in the current working
// folder, where anyone could have put a file of that name.
void keep_library_search_in_program_folder() noexcept;

// Opens each standard stream (input, output, error) that the process was
// started without on the null device, so that no file opened later takes
// its place and child processes inherit a usable stream. Standard output
// and error write the platform's line ends, and a console that shows them
// takes their text as UTF-8. Call before any file is opened.
void prepare_standard_streams() noexcept;

}  // namespace kova::platform

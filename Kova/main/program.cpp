// Entry point of the Kova program.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "main/start_up.h"
#include "platform/program_location.h"

int main(int argc, char** argv) {
    // Before any file is opened, so that none takes a standard stream's place.
    kova::platform::prepare_standard_streams();
    kova::platform::keep_library_search_in_program_folder();
    try {
        return kova::kova_main(kova::platform::command_line_words(argc, argv));
    } catch (const std::exception& failure) {
        std::cerr << "Kova failed: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "Kova failed: unknown error" << std::endl;
    }
    return 1;
}

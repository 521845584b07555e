// _wputenv_s changes both the C runtime's copy of the environment, which
// getenv reads, and the process's own, which child processes inherit.

#include "test_environment.h"

#include <stdlib.h>

#include <filesystem>

namespace kova::test {
namespace {

std::wstring wide(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native();
}

}  // namespace

const char PATH_LIST_SEPARATOR = ';';

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    // An empty value removes the variable.
    ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
}

}  // namespace kova::test

/*
 * Changes this process's environment through setenv, whose last argument 1 overwrites an existing
 * value, and unsetenv.
 */
#include "test_environment.h"

#include <stdlib.h>

namespace kova::test {

const char PATH_LIST_SEPARATOR = ':';

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace kova::test

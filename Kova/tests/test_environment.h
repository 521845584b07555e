#pragma once
// Test helper: changes this process's environment.

#include <optional>
#include <string>

namespace kova::test {

// Sets the variable `name` to `value`, or removes it for no value.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value);

// What separates the folders in PATH.
extern const char PATH_LIST_SEPARATOR;

}  // namespace kova::test

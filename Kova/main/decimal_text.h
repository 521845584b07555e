#pragma once
// Command-line numbers are kept as typed and compared by value only where
// needed, without overflow, however many digits they have.

#include <compare>
#include <cstdint>
#include <string_view>

namespace kova {

// Not empty and only the digits 0 to 9.
bool is_decimal_digits(std::string_view text) noexcept;

// The value of `digits` (see is_decimal_digits) compared with `value`.
std::strong_ordering compare_decimal(std::string_view digits, std::int64_t value) noexcept;

}  // namespace kova

#include "main/decimal_text.h"

#include <algorithm>

namespace kova {

bool is_decimal_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::strong_ordering compare_decimal(std::string_view digits, std::int64_t value) noexcept {
    if (value < 0) return std::strong_ordering::greater;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // A number above the largest value is greater than every value; below
    // it, the digits fit into 64 bits.
    const std::string_view max_text = "9223372036854775807";
    if (digits.size() > max_text.size()) return std::strong_ordering::greater;
    if (digits.size() == max_text.size() && digits > max_text) return std::strong_ordering::greater;
    std::uint64_t number = 0;
    for (char c : digits) number = number * 10 + static_cast<std::uint64_t>(c - '0');
    return number <=> static_cast<std::uint64_t>(value);
}

}  // namespace kova

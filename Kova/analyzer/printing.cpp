#include "analyzer/printing.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <system_error>

namespace kova {

namespace {

std::atomic<std::ostream*> current_sink{&std::cout};

}  // namespace

std::ostream& output_sink() { return *current_sink.load(); }

void set_output_sink(std::ostream& sink) { current_sink.store(&sink); }

void reset_output_sink() { current_sink.store(&std::cout); }

ScopedOutputSink::ScopedOutputSink(std::ostream& sink) : previous_(current_sink.exchange(&sink)) {}

ScopedOutputSink::~ScopedOutputSink() { current_sink.store(previous_); }

std::string real_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, always in exponent form: [-]d[.ddd]e±XX.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    const std::size_t e_pos = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(e_pos + 1));
    if (exponent < -4 || exponent >= 16) return scientific;

    std::string mantissa = scientific.substr(0, e_pos);
    std::string sign;
    if (mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    // The value is 0.digits * 10^(exponent + 1).
    const int point = exponent + 1;
    std::string text;
    if (point <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
               digits.substr(static_cast<std::size_t>(point));
    }
    return sign + text;
}

std::string date_text(Date date) { return transform_datetime_to_str(date, YEAR_MONTH_DATE_FORMAT); }

std::string datetime_text(DateTime date_time) {
    std::string text = transform_datetime_to_str(date_time, "%Y-%m-%d %H:%M:%S");
    const auto micros = (date_time - std::chrono::floor<std::chrono::seconds>(date_time)).count();
    if (micros != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
        text += buffer;
    }
    return text;
}

void append_quoted(std::string& out, std::string_view text) {
    // Single quotes unless the text holds one and no double quote.
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    out += quote;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += quote;
}

std::string quoted_text(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace kova

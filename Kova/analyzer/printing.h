#pragma once
// Progress lines of the analysis engine. A line is its items turned into text,
// joined by single blanks and ended by a line break. Values are written the
// way the engine's reports have always shown them: True/False/None, reals in
// their shortest round-trip form (2.0, 1e-05), dates as 2021-05-02, lists as
// ['a', 'b'], weekday tables as {'Sunday': [...], ...}.
//
// Lines go to one engine-wide sink, standard output unless replaced (the
// "-log" option sends them into the per-run process log; tests capture them).

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "analyzer/battery_rate_by_level.h"
#include "analyzer/ordered_text_map.h"
#include "analyzer/weekday_map.h"
#include "time_operation/time_operation.h"

namespace kova {

// --- The engine-wide sink -------------------------------------------------

std::ostream& output_sink();
// Replaces the sink; the stream must outlive its use.
void set_output_sink(std::ostream& sink);
// Restores standard output.
void reset_output_sink();

// Installs a sink for the lifetime of the object. For tests and the "-log"
// option.
class ScopedOutputSink {
public:
    explicit ScopedOutputSink(std::ostream& sink);
    ~ScopedOutputSink();
    ScopedOutputSink(const ScopedOutputSink&) = delete;
    ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

private:
    std::ostream* previous_;
};

// --- Text of single values ------------------------------------------------

// Shortest text that reads back to the same double, with ".0" for whole
// numbers and exponent form below 1e-4 or from 1e16 on.
std::string real_text(double value);
// "2021-05-02".
std::string date_text(Date date);
// "2021-05-02 01:02:03", plus ".ffffff" when the microseconds are not zero.
std::string datetime_text(DateTime date_time);
// A text as it stands inside a list: between single quotes, escaped.
std::string quoted_text(std::string_view text);
// quoted_text appended to `out`.
void append_quoted(std::string& out, std::string_view text);

namespace printing_detail {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_variant = false;
template <class... Ts>
inline constexpr bool is_variant<std::variant<Ts...>> = true;

template <class T>
inline constexpr bool is_weekday_map = false;
template <class T>
inline constexpr bool is_weekday_map<WeekdayMap<T>> = true;

template <class T>
inline constexpr bool is_ordered_text_map = false;
template <class T>
inline constexpr bool is_ordered_text_map<OrderedTextMap<T>> = true;

template <class T>
concept text_like = std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept char_type = std::same_as<T, char> || std::same_as<T, char8_t>;

template <class>
inline constexpr bool unprintable = false;

}  // namespace printing_detail

template <class T>
void append_item(std::string& out, const T& value);

// Appends the text of one item of a printed line. Everything is written into
// the one line text, so a line costs no temporary text per item.
template <class T>
void append_text(std::string& out, const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        out.append(std::string_view(value));
    } else if constexpr (std::same_as<T, bool>) {
        out.append(value ? "True" : "False");
    } else if constexpr (char_type<T>) {
        out += static_cast<char>(value);
    } else if constexpr (std::integral<T>) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    } else if constexpr (std::floating_point<T>) {
        out += real_text(static_cast<double>(value));
    } else if constexpr (std::same_as<T, std::nullopt_t> || std::same_as<T, std::monostate> ||
                         std::same_as<T, std::nullptr_t>) {
        out.append("None");
    } else if constexpr (std::same_as<T, Date>) {
        out += date_text(value);
    } else if constexpr (std::same_as<T, DateTime>) {
        out += datetime_text(value);
    } else if constexpr (std::same_as<T, TimeRange>) {
        out += value.text();
    } else if constexpr (is_optional<T>) {
        if (value) {
            append_text(out, *value);
        } else {
            out.append("None");
        }
    } else if constexpr (is_variant<T>) {
        std::visit([&out](const auto& alternative) { append_text(out, alternative); }, value);
    } else if constexpr (is_weekday_map<T>) {
        out += '{';
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) out.append(", ");
            append_quoted(out, T::key(i));
            out.append(": ");
            append_item(out, value.at(i));
        }
        out += '}';
    } else if constexpr (is_ordered_text_map<T>) {
        out += '{';
        bool first = true;
        for (const auto& [key, entry] : value) {
            if (!first) out.append(", ");
            first = false;
            append_quoted(out, key);
            out.append(": ");
            append_item(out, entry);
        }
        out += '}';
    } else if constexpr (std::same_as<T, BatteryRateByLevel>) {
        out += '{';
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) out.append(", ");
            append_text(out, T::level(i));
            out.append(": ");
            append_item(out, *(value.begin() + i));
        }
        out += '}';
    } else if constexpr (std::ranges::range<T>) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.append(", ");
            first = false;
            append_item(out, element);
        }
        out += ']';
    } else {
        static_assert(unprintable<T>, "no text form for this type");
    }
}

// Appends the text of a value inside a list or map: texts are quoted, all
// else as append_text writes it.
template <class T>
void append_item(std::string& out, const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        append_quoted(out, std::string_view(value));
    } else if constexpr (is_optional<T>) {
        if (value) {
            append_item(out, *value);
        } else {
            out.append("None");
        }
    } else if constexpr (is_variant<T>) {
        std::visit([&out](const auto& alternative) { append_item(out, alternative); }, value);
    } else {
        append_text(out, value);
    }
}

// The text of one item of a printed line.
template <class T>
std::string to_text(const T& value) {
    std::string text;
    append_text(text, value);
    return text;
}

// The text of a value inside a list or map.
template <class T>
std::string item_text(const T& value) {
    std::string text;
    append_item(text, value);
    return text;
}

// Writes one progress line: the items joined by single blanks, then a line
// break. An item "\n" at the end thus gives a trailing blank and an empty line.
template <class... Items>
void print_line(std::ostream& sink, const Items&... items) {
    std::string line;
    bool first = true;
    ((line.append(first ? "" : " "), append_text(line, items), first = false), ...);
    line += '\n';
    sink << line;
}

// print_line on the engine-wide sink.
template <class... Items>
void print(const Items&... items) {
    print_line(output_sink(), items...);
}

}  // namespace kova

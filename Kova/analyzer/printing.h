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
std::string item_text(const T& value);

// The text of one item of a printed line.
template <class T>
std::string to_text(const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (char_type<T>) {
        return std::string(1, static_cast<char>(value));
    } else if constexpr (std::integral<T>) {
        return std::to_string(value);
    } else if constexpr (std::floating_point<T>) {
        return real_text(static_cast<double>(value));
    } else if constexpr (std::same_as<T, std::nullopt_t> || std::same_as<T, std::monostate> ||
                         std::same_as<T, std::nullptr_t>) {
        return "None";
    } else if constexpr (std::same_as<T, Date>) {
        return date_text(value);
    } else if constexpr (std::same_as<T, DateTime>) {
        return datetime_text(value);
    } else if constexpr (std::same_as<T, TimeRange>) {
        return value.text();
    } else if constexpr (is_optional<T>) {
        return value ? to_text(*value) : std::string("None");
    } else if constexpr (is_variant<T>) {
        return std::visit([](const auto& alternative) { return to_text(alternative); }, value);
    } else if constexpr (is_weekday_map<T>) {
        std::string text = "{";
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) text += ", ";
            text += quoted_text(T::key(i)) + ": " + item_text(value.at(i));
        }
        return text + "}";
    } else if constexpr (is_ordered_text_map<T>) {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, entry] : value) {
            if (!first) text += ", ";
            first = false;
            text += quoted_text(key) + ": " + item_text(entry);
        }
        return text + "}";
    } else if constexpr (std::same_as<T, BatteryRateByLevel>) {
        std::string text = "{";
        for (std::size_t i = 0; i < T::size(); ++i) {
            if (i) text += ", ";
            text += std::to_string(T::level(i)) + ": " + item_text(*(value.begin() + i));
        }
        return text + "}";
    } else if constexpr (std::ranges::range<T>) {
        std::string text = "[";
        bool first = true;
        for (const auto& element : value) {
            if (!first) text += ", ";
            first = false;
            text += item_text(element);
        }
        return text + "]";
    } else {
        static_assert(unprintable<T>, "no text form for this type");
        return {};
    }
}

// The text of a value inside a list or map: texts are quoted, all else as
// to_text writes it.
template <class T>
std::string item_text(const T& value) {
    using namespace printing_detail;
    if constexpr (text_like<T>) {
        return quoted_text(std::string_view(value));
    } else if constexpr (is_optional<T>) {
        return value ? item_text(*value) : std::string("None");
    } else if constexpr (is_variant<T>) {
        return std::visit([](const auto& alternative) { return item_text(alternative); }, value);
    } else {
        return to_text(value);
    }
}

// Writes one progress line: the items joined by single blanks, then a line
// break. An item "\n" at the end thus gives a trailing blank and an empty line.
template <class... Items>
void print_line(std::ostream& sink, const Items&... items) {
    std::string line;
    bool first = true;
    ((line += (first ? "" : " "), line += to_text(items), first = false), ...);
    line += '\n';
    sink << line;
}

// print_line on the engine-wide sink.
template <class... Items>
void print(const Items&... items) {
    print_line(output_sink(), items...);
}

}  // namespace kova

#include "time_operation/time_operation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace kova {

namespace {

using namespace std::chrono;

// How the progress lines and the failures write a date-time.
constexpr std::string_view DATE_BLANK_TIME_FORMAT = "%Y-%m-%d %H:%M:%S";

struct Fields {
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Throws for a directive outside the six we know (and "%%" / "%z").
void check_pattern(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (i + 1 == format.size()) throw std::invalid_argument("pattern ends with a lone '%'");
        const char directive = format[++i];
        if (std::string_view("YmdHMSz%").find(directive) == std::string_view::npos) {
            throw std::invalid_argument(std::string("unsupported pattern directive '%") + directive + "'");
        }
    }
}

// Field of a one-or-two digit directive and its allowed range.
int* numeric_field(Fields& fields, char directive, int& low, int& high) {
    switch (directive) {
    case 'm': low = 1; high = 12; return &fields.month;
    case 'd': low = 1; high = 31; return &fields.day;
    case 'H': low = 0; high = 23; return &fields.hour;
    case 'M': low = 0; high = 59; return &fields.minute;
    case 'S': low = 0; high = 59; return &fields.second;
    default: return nullptr;
    }
}

// Matches the rest of the text against the rest of the pattern. A field of
// one or two digits tries two digits first and falls back to one, so adjacent
// fields ("%d%m%Y") still split the way a reader expects.
bool match(std::string_view text, std::size_t ti, std::string_view format, std::size_t fi, Fields& fields) {
    if (fi == format.size()) return ti == text.size();
    if (format[fi] != '%') {
        return ti < text.size() && text[ti] == format[fi] && match(text, ti + 1, format, fi + 1, fields);
    }
    const char directive = format[fi + 1];
    if (directive == '%') {
        return ti < text.size() && text[ti] == '%' && match(text, ti + 1, format, fi + 2, fields);
    }
    if (directive == 'z') {
        // Date-times here carry no zone; reading one is not supported.
        return false;
    }
    if (directive == 'Y') {
        if (ti + 4 > text.size()) return false;
        int year = 0;
        for (std::size_t k = ti; k < ti + 4; ++k) {
            if (!is_digit(text[k])) return false;
            year = year * 10 + (text[k] - '0');
        }
        const int saved = fields.year;
        fields.year = year;
        if (match(text, ti + 4, format, fi + 2, fields)) return true;
        fields.year = saved;
        return false;
    }
    int low = 0;
    int high = 0;
    int* field = numeric_field(fields, directive, low, high);
    const int saved = *field;
    for (std::size_t width : {2u, 1u}) {
        if (ti + width > text.size()) continue;
        int value = 0;
        bool digits = true;
        for (std::size_t k = ti; k < ti + width; ++k) {
            digits = digits && is_digit(text[k]);
            value = value * 10 + (text[k] - '0');
        }
        if (!digits || value < low || value > high) continue;
        *field = value;
        if (match(text, ti + width, format, fi + 2, fields)) return true;
    }
    *field = saved;
    return false;
}

// The texts that the program reads most: the three patterns below written
// with two digits in every field (four in the year), values in range. Any
// other text gives nothing here and goes to the general matcher, which then
// gives the same date-time or the same failure.
std::optional<DateTime> read_two_digit_fields(std::string_view text, std::string_view format) {
    // Where the date and the time of day stand in the text, or -1.
    int date_at = -1;
    int time_at = -1;
    if (text.size() == 19 && format == YEAR_MONTH_DATE_TIME_FORMAT) {
        if (text[10] != 'T') return std::nullopt;
        date_at = 0;
        time_at = 11;
    } else if (text.size() == 8 && format == TIME_FORMAT) {
        time_at = 0;
    } else if (text.size() == 10 && format == YEAR_MONTH_DATE_FORMAT) {
        date_at = 0;
    } else {
        return std::nullopt;
    }
    bool digits = true;
    const auto two = [&](int at) {
        const unsigned high = static_cast<unsigned char>(text[static_cast<std::size_t>(at)]) - unsigned{'0'};
        const unsigned low = static_cast<unsigned char>(text[static_cast<std::size_t>(at) + 1]) - unsigned{'0'};
        digits = digits && high <= 9 && low <= 9;
        return static_cast<int>(high * 10 + low);
    };
    year_month_day ymd{year{1900}, month{1}, day{1}};
    if (date_at >= 0) {
        if (text[4] != '-' || text[7] != '-') return std::nullopt;
        const int year_value = two(0) * 100 + two(2);
        const int month_value = two(5);
        const int day_value = two(8);
        ymd = year_month_day{year{year_value}, month{static_cast<unsigned>(month_value)},
                             day{static_cast<unsigned>(day_value)}};
        if (!digits || year_value < 1 || !ymd.ok()) return std::nullopt;
    }
    int hour_value = 0;
    int minute_value = 0;
    int second_value = 0;
    if (time_at >= 0) {
        if (text[static_cast<std::size_t>(time_at) + 2] != ':' || text[static_cast<std::size_t>(time_at) + 5] != ':') {
            return std::nullopt;
        }
        hour_value = two(time_at);
        minute_value = two(time_at + 3);
        second_value = two(time_at + 6);
        if (!digits || hour_value > 23 || minute_value > 59 || second_value > 59) return std::nullopt;
    }
    return DateTime{local_days{ymd}} + hours{hour_value} + minutes{minute_value} + seconds{second_value};
}

// The form in which the reports write their integers: a minus at most, then
// 1 to 18 digits, which cannot overflow, up to `end`, or up to the first NUL
// when `until_nul` is set (and `end` is then not looked at). Nothing for any
// other text. An empty text may have no characters at all: nothing is read
// at `end`.
std::optional<std::int64_t> read_plain_integer(const char* at, const char* end, bool until_nul) {
    const auto more = [&] { return until_nul || at != end; };
    const bool minus = more() && *at == '-';
    at += minus ? 1 : 0;
    const char* const first = at;
    std::int64_t value = 0;
    for (; more() && at - first < 18; ++at) {
        const unsigned digit = static_cast<unsigned char>(*at) - unsigned{'0'};
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    const bool whole = until_nul ? *at == '\0' : at == end;
    if (!whole || at == first) return std::nullopt;
    return minus ? -value : value;
}

// Fields below 100 and not negative: two digits, zero-padded.
char* put_two_digits(char* out, unsigned value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

[[noreturn]] void throw_no_match(std::string_view text, std::string_view format) {
    throw std::invalid_argument("time data '" + std::string(text) + "' does not match format '" +
                                std::string(format) + "'");
}

// Any pattern of the directives above, for any year.
std::string write_with_pattern(DateTime date_time, std::string_view format) {
    const local_days date = floor<days>(date_time);
    const year_month_day ymd{date};
    const hh_mm_ss<microseconds> time{date_time - date};
    // A directive takes two pattern characters and writes at most eleven (a
    // year outside 0..9999), so six per pattern character is room enough.
    std::string text(format.size() * 6, '\0');
    char* out = text.data();
    // A bad directive throws, with check_pattern's message, once it is reached.
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            *out++ = format[i];
            continue;
        }
        if (i + 1 == format.size()) check_pattern(format);
        switch (format[++i]) {
        case 'Y': {
            const int year_value = static_cast<int>(ymd.year());
            if (year_value >= 0 && year_value <= 9999) {
                out = put_two_digits(out, static_cast<unsigned>(year_value / 100));
                out = put_two_digits(out, static_cast<unsigned>(year_value % 100));
            } else {
                char buffer[16];
                const int size = std::snprintf(buffer, sizeof buffer, "%04d", year_value);
                out = std::copy_n(buffer, size, out);
            }
            break;
        }
        case 'm': out = put_two_digits(out, static_cast<unsigned>(ymd.month())); break;
        case 'd': out = put_two_digits(out, static_cast<unsigned>(ymd.day())); break;
        case 'H': out = put_two_digits(out, static_cast<unsigned>(time.hours().count())); break;
        case 'M': out = put_two_digits(out, static_cast<unsigned>(time.minutes().count())); break;
        case 'S': out = put_two_digits(out, static_cast<unsigned>(time.seconds().count())); break;
        case 'z': break;  // no time zone: writes nothing
        case '%': *out++ = '%'; break;
        default: check_pattern(format);  // throws for the unknown directive
        }
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

}  // namespace

int weekday_number(Date date) { return static_cast<int>(weekday{date}.iso_encoding()) - 1; }

Date sunday_of_week(Date date) { return date - days{(weekday_number(date) + 1) % 7}; }

double day_difference(DateTime later, DateTime earlier) {
    constexpr double SECONDS_PER_DAY = 86400.0;
    return static_cast<double>(duration_cast<seconds>(later - earlier).count()) / SECONDS_PER_DAY;
}

std::optional<std::int64_t> read_decimal_integer(std::string_view text) {
    if (const auto value = read_plain_integer(text.data(), text.data() + text.size(), false)) return value;

    const std::string_view blanks = " \t\n\r\f\v";
    std::string_view digits = text;
    const std::size_t first = digits.find_first_not_of(blanks);
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    digits = digits.substr(0, digits.find_last_not_of(blanks) + 1);

    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
    }
    // Parse with the sign so that the most negative value still fits.
    std::string signed_digits;
    if (negative) signed_digits += '-';
    signed_digits.append(digits);
    std::int64_t value = 0;
    const auto result = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (result.ec != std::errc() || result.ptr != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> read_decimal_integer(const char* text) {
    if (const auto value = read_plain_integer(text, nullptr, true)) return value;
    return read_decimal_integer(std::string_view(text));
}

std::optional<std::int64_t> try_get_duration(std::string_view duration) {
    if (const auto ticks = read_decimal_integer(duration)) return get_duration(*ticks);
    return std::nullopt;
}

std::int64_t get_duration(std::string_view duration) {
    if (const auto seconds = try_get_duration(duration)) return *seconds;
    throw std::invalid_argument("invalid tick count: '" + std::string(duration) + "'");
}

std::int64_t get_duration(std::int64_t duration) {
    // Integer division truncates toward zero, as the whole seconds must.
    return duration / TICKS_PER_SECOND;
}

std::int64_t get_duration(double duration) {
    const double whole = std::trunc(duration);
    // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) {
        throw std::invalid_argument("invalid tick count: " + std::to_string(duration));
    }
    return get_duration(static_cast<std::int64_t>(whole));
}

DateTime get_end_time(DateTime start_time, std::int64_t duration) {
    // Keep within the calendar years 1 to 9999 that dates are written in.
    constexpr std::int64_t max_span = 10000LL * 366 * 86400;
    const auto out_of_range = [&] {
        return std::out_of_range("date-time out of range: " +
                                 transform_datetime_to_str(start_time, DATE_BLANK_TIME_FORMAT) +
                                 " + " + std::to_string(duration) + " s");
    };
    if (duration > max_span || duration < -max_span) throw out_of_range();
    const DateTime end = start_time + seconds{duration};
    const year_month_day ymd{date_of(end)};
    if (ymd.year() < year{1} || ymd.year() > year{9999}) throw out_of_range();
    return end;
}

std::optional<DateTime> try_read_datetime(std::string_view str_date_time, std::string_view format) {
    if (const std::optional<DateTime> date_time = read_two_digit_fields(str_date_time, format)) return date_time;
    check_pattern(format);
    Fields fields;
    if (!match(str_date_time, 0, format, 0, fields)) return std::nullopt;
    const year_month_day ymd{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                             day{static_cast<unsigned>(fields.day)}};
    if (fields.year < 1 || !ymd.ok()) return std::nullopt;
    return DateTime{local_days{ymd}} + hours{fields.hour} + minutes{fields.minute} + seconds{fields.second};
}

DateTime tranform_str_to_datetime(std::string_view str_date_time, std::string_view format) {
    if (auto date_time = try_read_datetime(str_date_time, format)) return *date_time;
    throw_no_match(str_date_time, format);
}

std::string transform_datetime_to_str(DateTime date_time, std::string_view format) {
    return write_with_pattern(date_time, format);
}

void append_date_text(std::string& out, Date date) {
    // The analysis writes many times of one day in a row (record lines,
    // ranges, day pieces): the text of the last date is kept.
    struct LastDate {
        long long day = std::numeric_limits<long long>::min();
        char text[10] = {};
    };
    thread_local LastDate last;
    const long long day = date.time_since_epoch().count();
    if (day != last.day) {
        const year_month_day ymd{date};
        const int year_value = static_cast<int>(ymd.year());
        if (year_value < 0 || year_value > 9999) {
            out += write_with_pattern(DateTime{date}, YEAR_MONTH_DATE_FORMAT);
            return;
        }
        char* at = put_two_digits(last.text, static_cast<unsigned>(year_value / 100));
        at = put_two_digits(at, static_cast<unsigned>(year_value % 100));
        *at++ = '-';
        at = put_two_digits(at, static_cast<unsigned>(ymd.month()));
        *at++ = '-';
        put_two_digits(at, static_cast<unsigned>(ymd.day()));
        last.day = day;
    }
    out.append(last.text, sizeof last.text);
}

void append_time_text(std::string& out, DateTime date_time) {
    const auto seconds_of_day =
        static_cast<unsigned>(floor<seconds>(date_time - floor<days>(date_time)).count());
    char text[8];
    char* at = put_two_digits(text, seconds_of_day / 3600);
    *at++ = ':';
    at = put_two_digits(at, seconds_of_day / 60 % 60);
    *at++ = ':';
    put_two_digits(at, seconds_of_day % 60);
    out.append(text, sizeof text);
}

void append_datetime_text(std::string& out, DateTime date_time, char separator) {
    append_date_text(out, date_of(date_time));
    out += separator;
    append_time_text(out, date_time);
}

std::string get_day_from_date(DateTime date) {
    return std::string(WEEKDAY_NAMES[static_cast<std::size_t>(weekday_number(date_of(date)))]);
}

DateTime append_date_to_time(std::string_view date, std::string_view time, std::string_view format) {
    if (format == YEAR_MONTH_DATE_TIME_FORMAT) {
        // Both halves in their fixed-width form read as the joined text would.
        const std::optional<DateTime> midnight = read_two_digit_fields(date, YEAR_MONTH_DATE_FORMAT);
        const std::optional<DateTime> time_of_day = midnight ? read_two_digit_fields(time, TIME_FORMAT) : std::nullopt;
        if (time_of_day) return *midnight + (*time_of_day - DateTime{date_of(*time_of_day)});
    }
    std::string joined;
    joined.reserve(date.size() + 1 + time.size());
    joined.append(date).append("T").append(time);
    return tranform_str_to_datetime(joined, format);
}

std::pair<std::string, std::string> get_start_time_and_end_time(std::string_view interval) {
    constexpr std::string_view separator = " - ";
    const std::size_t first = interval.find(separator);
    if (first == std::string_view::npos) {
        throw std::out_of_range("interval text without ' - ': '" + std::string(interval) + "'");
    }
    const std::string_view rest = interval.substr(first + separator.size());
    return {std::string(interval.substr(0, first)), std::string(rest.substr(0, rest.find(separator)))};
}

std::string trim_date_from_interval(const TimeRange& interval_with_date) {
    if (!interval_with_date.is_set()) throw type_error("range end is not set");
    std::string text;
    text.reserve(19);
    append_time_text(text, *interval_with_date.start_datetime());
    text += " - ";
    append_time_text(text, *interval_with_date.end_datetime());
    return text;
}

std::string trim_seconds_from_interval(std::string_view interval_with_second) {
    const auto [start, end] = get_start_time_and_end_time(interval_with_second);
    const auto cut = [](const std::string& half) { return half.substr(0, half.rfind(':')); };
    return cut(start) + " - " + cut(end);
}

std::string get_start_day_to_end_day(DateTime start_date, DateTime end_date) {
    return get_day_from_date(start_date) + " - " + get_day_from_date(end_date);
}

}  // namespace kova

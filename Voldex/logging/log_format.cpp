/*
 * Turns a wide format and its typed arguments into one UTF-8 string. RenderMessage decides whether
 * the two leading names need a prefix and leaves the rest to RenderFormat, which scans the format
 * once, sends plain runs through WideToUtf8 and takes arguments strictly in order. An argument
 * whose kind does not fit its conversion yields a marker instead of being read as another type.
 */
#include "log_format.h"

#include <algorithm>

namespace Orvo::Trellis::Logging {

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate, which WideToUtf8 ensures. For
// 0x20AC the three-byte branch gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

WStringView Terminated(const WChar* text) {
    return text == nullptr ? WStringView() : WStringView(text);
}

// The format's two leading name conversions.
constexpr WChar kNamesFormat[] = {'%', 'S', '.', '%', 'S', 0};
constexpr WChar kNamesPrefix[] = {'%', 'S', '.', '%', 'S', ' ', '-', ' ', 0};

constexpr std::string_view kMissing = "(?)";
constexpr std::string_view kNull = "(null)";

}  // namespace

std::string WideToUtf8(WStringView text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string RenderFormat(WStringView format, std::span<const LogArgument> args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            // Searching from i + 1 lets a lone '%' at the end be copied as text. Runs break only
            // at '%', so a surrogate pair is never split.
            const std::size_t end = std::min(format.find('%', i + 1), format.size());
            out += WideToUtf8(format.substr(i, end - i));
            i = end - 1;
            continue;
        }
        const WChar conversion = format[i + 1];
        const bool known = conversion == 'S' || conversion == 's' || conversion == 'd' ||
                           conversion == 'i' || conversion == 'u';
        if (conversion == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (!known) {
            // Only the '%' is written; the next pass copies the character after it, so "%x" stays
            // "%x".
            out += '%';
            continue;
        }
        ++i;
        if (next == args.size()) {
            out += kMissing;
            continue;
        }
        // A mismatched argument is used up too, which keeps later conversions aligned: "%d %S"
        // with narrow "x" and "y" gives "(?) y".
        const LogArgument& arg = args[next++];
        switch (conversion) {
        case 'S':
            if (arg.kind() != LogArgument::Kind::Narrow) {
                out += kMissing;
            } else {
                out += arg.narrow() == nullptr ? kNull : std::string_view(arg.narrow());
            }
            break;
        case 's':
            if (arg.kind() != LogArgument::Kind::Wide) {
                out += kMissing;
            } else {
                out += arg.wide() == nullptr ? std::string(kNull) : WideToUtf8(Terminated(arg.wide()));
            }
            break;
        default:
            if (arg.kind() != LogArgument::Kind::Integer) {
                out += kMissing;
            } else {
                out += std::to_string(arg.integer());
            }
            break;
        }
    }
    return out;
}

std::string RenderMessage(WStringView format, std::span<const LogArgument> args) {
    // The size test also guards first(2), which needs two arguments. With "A", "B" and 5, "code
    // %d" becomes "A.B - code 5".
    if (format.starts_with(kNamesFormat) || args.size() < 2) {
        return RenderFormat(format, args);
    }
    std::string out = RenderFormat(kNamesPrefix, args.first(2));
    out += RenderFormat(format, args.subspan(2));
    return out;
}

}  // namespace Orvo::Trellis::Logging

/*
 * Builds the reply text in two layers: the table walk writes brackets and separators itself and
 * passes each key and item through the string quoting, which decodes UTF-8 one code point at a
 * time and escapes what is not printable ASCII. The decoder moves the position forward by at least
 * one byte on every path, so the quoting loop ends on any input. No state is kept between calls.
 */
#include "communicator/reply_json.h"

#include <cstdint>
#include <cstdio>

namespace kova {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes the UTF-8 sequence at `pos` and moves `pos` past it; a malformed
// sequence gives U+FFFD and skips one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return REPLACEMENT;
    }
    // The text ends inside the sequence; tested first so that the loop below cannot read past the
    // end.
    if (pos + length > text.size()) {
        ++pos;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT;
        }
        value = (value << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, values past the end of Unicode and surrogates. C0 80 decodes to 0,
    // below the minimum 0x80, so it gives U+FFFD, and the 80 left over gives a second one on the
    // next call.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return REPLACEMENT;
    }
    pos += length;
    return value;
}

void append_unicode_escape(std::string& out, unsigned unit) {
    // Six characters and the NUL fit, since callers pass at most 0xFFFF.
    char escape[8];
    std::snprintf(escape, sizeof(escape), "\\u%04x", unit);
    out += escape;
}

}  // namespace

std::string reply_json_string(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = next_code_point(text, pos);
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            default:
                if (c >= 0x20 && c <= 0x7E) {
                    out += static_cast<char>(c);
                } else if (c > 0xFFFF) {
                    // Surrogate pair: for U+1F600, v is 0xF600; its high bits 0x3D give d83d and
                    // its low ten bits 0x200 give de00.
                    const char32_t v = c - 0x10000;
                    append_unicode_escape(out, static_cast<unsigned>(0xD800 + (v >> 10)));
                    append_unicode_escape(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                } else {
                    append_unicode_escape(out, static_cast<unsigned>(c));
                }
        }
    }
    out += '"';
    return out;
}

std::string reply_json(const IntervalTable& table) {
    std::string out = "{";
    for (std::size_t day = 0; day < IntervalTable::size(); ++day) {
        if (day > 0) out += ", ";
        out += reply_json_string(IntervalTable::key(day));
        out += ": [";
        const IntervalList& intervals = table.at(day);
        for (std::size_t i = 0; i < intervals.size(); ++i) {
            if (i > 0) out += ", ";
            out += reply_json_string(intervals[i]);
        }
        out += ']';
    }
    out += '}';
    return out;
}

}  // namespace kova

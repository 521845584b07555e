/*
 * Turns a client's bytes into one bounded run of printable ASCII, cutting to the limit before
 * escaping so that long input costs no extra work.
 */
#include "communicator/client_text.h"

namespace kova {

std::string client_text_for_log(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const std::string_view shown = text.substr(0, CLIENT_TEXT_LOG_LIMIT);
    std::string out;
    out.reserve(shown.size() + 32);
    for (const char c : shown) {
        // Unsigned, because a negative char would index HEX out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

}  // namespace kova

#pragma once
// Text that a pipe client sent, made fit for a log record.

#include <cstddef>
#include <string>
#include <string_view>

namespace kova {

// How many bytes of a client's text a log record shows.
inline constexpr std::size_t CLIENT_TEXT_LOG_LIMIT = 200;

// `text` as a log record may carry it: each byte outside printable ASCII
// (below 0x20, 0x7F and above) and the backslash as \xNN with two lowercase
// hex digits, so that no line end or NUL from a client can begin a record of
// its own, and every escape reads back to the one byte it stands for: a
// client cannot write what looks like an escape. A text longer than
// CLIENT_TEXT_LOG_LIMIT bytes shows only its first ones, followed by
// "... (N bytes)" with its full length (so a note after fewer bytes than
// the limit is the client's own text). Printable ASCII text without a
// backslash up to the limit comes out unchanged.
std::string client_text_for_log(std::string_view text);

}  // namespace kova

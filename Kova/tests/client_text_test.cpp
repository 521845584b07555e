// How a pipe client's text is shown in a log record.

#include "communicator/client_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova {
namespace {

TEST(ClientTextForLog, PrintableTextStaysAndEveryOtherByteIsEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"-enable", "-enable"},
        {"-disable", "-disable"},
        {"-reset", "-reset"},
        {"-sanity", "-sanity"},
        {"", ""},
        {" ~!\"#%s/", " ~!\"#%s/"},
        {"\\", "\\x5c"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"\r\n\t", "\\x0d\\x0a\\x09"},
        {"\x80\xc3\xa9\xff", "\\x80\\xc3\\xa9\\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(client_text_for_log(c.text), c.shown) << c.shown;
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = client_text_for_log(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(shown.size(), byte >= 0x20 && byte < 0x7F && byte != '\\' ? 1u : 4u) << byte;
    }
}

// Every line reads back to one text: what a client types cannot pass for an
// escape, nor for a line end, nor for a cut text's length note.
TEST(ClientTextForLog, DifferentTextsGiveDifferentLines) {
    const std::string at_limit(CLIENT_TEXT_LOG_LIMIT, 'x');
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"x\ny", "x\\x0ay"},
        {"x\\x0ay", "x\\x5cx0ay"},
        {"x\\x5cx0ay", "x\\x5cx5cx0ay"},
        {"x\\", "x\\x5c"},
        {at_limit + "y", at_limit + "... (201 bytes)"},
        {at_limit + "... (201 bytes)", at_limit + "... (215 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(client_text_for_log(c.text), c.shown) << c.shown;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (std::size_t j = i + 1; j < cases.size(); ++j) EXPECT_NE(cases[i].shown, cases[j].shown) << i << " " << j;
    }
}

TEST(ClientTextForLog, LongTextShowsItsFirstBytesAndItsFullLength) {
    const std::string at_limit(CLIENT_TEXT_LOG_LIMIT, 'x');
    EXPECT_EQ(client_text_for_log(at_limit), at_limit);
    EXPECT_EQ(client_text_for_log(at_limit + "y"), at_limit + "... (201 bytes)");
    EXPECT_EQ(client_text_for_log(std::string(65536, 'x')), at_limit + "... (65536 bytes)");
    // The limit counts the client's bytes, not the escaped text.
    const std::string newlines(CLIENT_TEXT_LOG_LIMIT + 1, '\n');
    std::string escaped;
    for (std::size_t i = 0; i < CLIENT_TEXT_LOG_LIMIT; ++i) escaped += "\\x0a";
    EXPECT_EQ(client_text_for_log(newlines), escaped + "... (201 bytes)");
}

}  // namespace
}  // namespace kova

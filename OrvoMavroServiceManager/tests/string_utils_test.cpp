/*
 * Checks the text helpers by exact results, at the edges where a conversion could go wrong: bytes
 * above 0x7F, embedded zeros, null or empty input and the length cap. Each result is built by one
 * helper and read back through a plain string or through the opposite conversion. Ownership
 * differs by helper: a CollectResponse buffer is released with free, while the cpyStr and cpyWStr
 * arrays are released with delete[]. The search cases run through both the default call and the
 * one that takes a locale.
 */
#include <cstdlib>
#include <locale>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "ContainsNoCase.h"
#include "OrvoMavroServiceManager.h"
#include "WText.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Gives a CollectResponse buffer back to the malloc heap; delete[] on it would be undefined
// behaviour.
struct FreeDeleter {
    void operator()(WChar* p) const { std::free(p); }
};
using MallocText = std::unique_ptr<WChar, FreeDeleter>;

TEST(StringUtils, WideCharIsSixteenBits)
{
    static_assert(sizeof(WChar) == 2);
    // The byte is widened with its sign: E9 is -23 as a signed char, so it becomes 0xFFE9 and not
    // 0x00E9. 7F is positive and stays as it is.
    EXPECT_EQ(StringUtils::toWString("\xE9")[0], static_cast<WChar>(0xFFE9));
    EXPECT_EQ(StringUtils::toWString("\x80")[0], static_cast<WChar>(0xFF80));
    EXPECT_EQ(StringUtils::toWString("\x7F")[0], static_cast<WChar>(0x7F));
}

TEST(StringUtils, CollectResponseCopiesWithTerminator)
{
    EXPECT_EQ(StringUtils::CollectResponse(nullptr), nullptr);
    // Empty text gives null just as null input does, so a caller must test the pointer before
    // reading it.
    EXPECT_EQ(StringUtils::CollectResponse(WTEXT("")), nullptr);

    MallocText copy(StringUtils::CollectResponse(WTEXT("abc")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(WString(copy.get()), WTEXT("abc"));
    EXPECT_EQ(copy.get()[3], 0);
}

TEST(StringUtils, CollectResponseCapsAt65536Units)
{
    // Under ASan a copy beyond the buffer would be reported here.
    for (size_t length : {size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
        // 65535 and 65536 units come back whole, while 65537 and 200000 are both cut to 65536. The
        // terminator comes on top of the cap, since the text is read back up to its zero.
        const WString text(length, u'x');
        MallocText copy(StringUtils::CollectResponse(text.c_str()));
        ASSERT_NE(copy, nullptr);
        const WString back(copy.get());
        EXPECT_EQ(back.size(), std::min<size_t>(length, 65536)) << length;
    }
}

TEST(StringUtils, ArrayToDelimitedString)
{
    unsigned char bytes[] = {0, 10, 255};
    // The colon follows each number, the last one included, so three bytes give three colons.
    EXPECT_EQ(StringUtils::array_to_delimited_string(bytes, 3), "0:10:255:");
    EXPECT_EQ(StringUtils::array_to_delimited_string(bytes, 1), "0:");
    EXPECT_EQ(StringUtils::array_to_delimited_string(bytes, 0), "");
    EXPECT_EQ(StringUtils::array_to_delimited_string(nullptr, 0), "");
}

TEST(StringUtils, ConvertToUpperCaseTouchesAsciiLettersOnly)
{
    // The signs @ [ ` { are the direct neighbours of A-Z and a-z, so a range that is off by one
    // would change one of them.
    std::string text = "abc-xyz AZ@[`{\xE9\xFF";
    StringUtils::convert_to_upper_case(&text);
    EXPECT_EQ(text, "ABC-XYZ AZ@[`{\xE9\xFF");

    try {
        StringUtils::convert_to_upper_case(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "NULL pointer passed to convert_to_upper_case()");
    }
}

TEST(StringUtils, CopiesStopAtFirstZero)
{
    // The explicit length 5 keeps the zero inside the string; without it the literal would already
    // end at "ab" and the test would prove nothing.
    std::unique_ptr<char[]> narrow(StringUtils::cpyStr(std::string("ab\0cd", 5)));
    EXPECT_STREQ(narrow.get(), "ab");
    std::unique_ptr<char[]> empty(StringUtils::cpyStr(""));
    EXPECT_STREQ(empty.get(), "");

    std::unique_ptr<WChar[]> wide(StringUtils::cpyWStr(WString(WTEXT("ab\0cd"), 5)));
    EXPECT_EQ(WString(wide.get()), WTEXT("ab"));
    std::unique_ptr<WChar[]> whole(StringUtils::cpyWStr(WTEXT("h\u00E9llo")));
    EXPECT_EQ(WString(whole.get()), WTEXT("h\u00E9llo"));
}

TEST(StringUtils, ByteConversionsKeepLowBytes)
{
    // Each unit is cut to its low byte: 20AC becomes AC and 00E9 becomes E9.
    EXPECT_EQ(StringUtils::toSString(WTEXT("A\u20AC\u00E9\u007F")), "A\xAC\xE9\x7F");

    std::string allBytes;
    for (int b = 1; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    EXPECT_EQ(StringUtils::toSString(StringUtils::toWString(allBytes)), allBytes);

    // A unit above 0x7F does not survive the round trip the other way.
    const WString wide = WTEXT("\u00E9");
    // 00E9 is cut to the byte E9, which then widens with its sign to FFE9, so the two forms
    // differ.
    EXPECT_NE(StringUtils::toWString(StringUtils::toSString(wide)), wide);
    EXPECT_EQ(StringUtils::toWString(StringUtils::toSString(wide))[0], static_cast<WChar>(0xFFE9));
}

TEST(ContainsNoCase, Cases)
{
    struct Case {
        const WChar* haystack;
        const WChar* needle;
        bool expected;
    };
    // The rows cover a match at the start, in the middle and after a false start: in "abcabd" the
    // first "ab" fails at "c" and the search must begin again. DISPLAY10 contains display1,
    // because the match is on plain text and not on whole names.
    const std::vector<Case> cases = {
        {WTEXT("pci\\ven_8086"), WTEXT("PCI\\"), true},
        {WTEXT("PCI\\VEN_8086"), WTEXT("pci\\"), true},
        {WTEXT("xxPcI\\"), WTEXT("pci\\"), true},
        {WTEXT("PC"), WTEXT("PCI\\"), false},
        {WTEXT(""), WTEXT(""), true},
        {WTEXT("anything"), WTEXT(""), true},
        {WTEXT(""), WTEXT("a"), false},
        {WTEXT("\\\\.\\DISPLAY10\\Monitor0"), WTEXT("\\\\.\\display1"), true},
        {WTEXT("abcabd"), WTEXT("ABD"), true},
        {WTEXT("abcab"), WTEXT("ABD"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContainsNoCase(WString(c.haystack), c.needle), c.expected)
            << StringUtils::toSString(c.haystack) << " / " << StringUtils::toSString(c.needle);
        EXPECT_EQ(ContainsNoCase(c.haystack, c.needle, std::locale()), c.expected);
    }
    // A null needle counts as empty and is found; a null haystack holds nothing.
    EXPECT_TRUE(ContainsNoCase(WTEXT("abc"), nullptr));
    EXPECT_FALSE(ContainsNoCase(static_cast<const WChar*>(nullptr), WTEXT("a")));
}

TEST(ContainsNoCase, UsesTheLocalesWideFacet)
{
    // The classic locale upper-cases ASCII only.
    EXPECT_FALSE(ContainsNoCase(WString(WTEXT("\u00E9t\u00E9")), WTEXT("\u00C9T"), std::locale::classic()));
    try {
        // The constructor throws runtime_error where the system lacks this locale, and the test is
        // then skipped and not failed.
        const std::locale utf8("C.UTF-8");
        EXPECT_TRUE(ContainsNoCase(WString(WTEXT("\u00E9t\u00E9")), WTEXT("\u00C9T"), utf8));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "C.UTF-8 locale not available";
    }
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

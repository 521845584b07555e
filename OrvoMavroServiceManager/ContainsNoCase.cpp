/*
 * Searches a 16-bit text for another by trying each possible start and comparing unit by unit
 * after upper-casing. Both public overloads reduce their arguments to pointer and length and hand
 * them to Contains, which does the search without building upper-cased copies.
 */
#include "ContainsNoCase.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// A mapping outside the 16-bit range cannot be narrowed back; only a wide
// character wider than WChar can hold one.
template <typename Wide>
WChar Narrowed(Wide upper, WChar unit)
{
    if constexpr (sizeof(Wide) > sizeof(WChar)) {
        // The unit stays as it was, since cutting the mapped value to 16 bits would turn it into
        // an unrelated character.
        if (static_cast<unsigned long>(upper) > 0xFFFFul) {
            return unit;
        }
    }
    return static_cast<WChar>(upper);
}

WChar Upper(const std::ctype<wchar_t>& facet, WChar unit)
{
    return Narrowed(facet.toupper(static_cast<wchar_t>(unit)), unit);
}

size_t Length(const WChar* text)
{
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

bool Contains(const WChar* haystack, size_t haystackLength, const WChar* needle,
              size_t needleLength, const std::locale& locale)
{
    // Null texts have length 0, so this test and the next return before a null pointer is read.
    if (needleLength == 0) {
        return true;
    }
    if (needleLength > haystackLength) {
        return false;
    }
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(locale);
    // The sum keeps start + i within the haystack: lengths 4 and 2 give the starts 0, 1 and 2.
    for (size_t start = 0; start + needleLength <= haystackLength; ++start) {
        size_t i = 0;
        while (i < needleLength &&
               Upper(facet, haystack[start + i]) == Upper(facet, needle[i])) {
            ++i;
        }
        if (i == needleLength) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ContainsNoCase(const WString& haystack, const WChar* needle, const std::locale& locale)
{
    // The stored size is used, so text after an embedded zero unit is searched too; the pointer
    // overload stops at the first zero.
    return Contains(haystack.data(), haystack.size(), needle, Length(needle), locale);
}

bool ContainsNoCase(const WChar* haystack, const WChar* needle, const std::locale& locale)
{
    return Contains(haystack, Length(haystack), needle, Length(needle), locale);
}

}  // namespace ORVO_MAVRO_SVC_MGR

/*
 * Converts between byte strings and 16-bit strings and makes raw copies for callers. Ownership
 * depends on the method: CollectResponse allocates with malloc, so its buffer needs free, while
 * cpyStr and cpyWStr use new[] and need delete[].
 */
#include "OrvoMavroServiceManager.h"

#include <cstdlib>
#include <stdexcept>

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// Longest text a response buffer carries, terminator not counted.
constexpr size_t MaxResponseUnits = 65536;

}  // namespace

StringUtils& StringUtils::operator=(const StringUtils&) = default;
StringUtils& StringUtils::operator=(StringUtils&&) noexcept = default;

WChar* StringUtils::CollectResponse(const WChar* text)
{
    if (text == nullptr || text[0] == 0) {
        return nullptr;
    }
    // Text beyond MaxResponseUnits is cut off: 70000 units give a copy of 65536 plus the
    // terminator.
    size_t units = 0;
    while (units < MaxResponseUnits && text[units] != 0) {
        ++units;
    }
    auto* copy = static_cast<WChar*>(std::malloc((units + 1) * sizeof(WChar)));
    if (copy == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < units; ++i) {
        copy[i] = text[i];
    }
    copy[units] = 0;
    return copy;
}

std::string StringUtils::array_to_delimited_string(unsigned char* bytes, size_t count)
{
    // Every byte is followed by a colon, the last included: {1, 255} gives "1:255:".
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += std::to_string(static_cast<unsigned>(bytes[i]));
        text += ':';
    }
    return text;
}

void StringUtils::convert_to_upper_case(std::string* text)
{
    if (text == nullptr) {
        throw std::invalid_argument("NULL pointer passed to convert_to_upper_case()");
    }
    for (char& c : *text) {
        // Changes only ASCII letters, independent of the locale.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

char* StringUtils::cpyStr(std::string text)
{
    // The trailing () zero-fills the array, so the copy is terminated even where an embedded null
    // stops the loop early.
    char* copy = new char[text.size() + 1]();
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        copy[i] = text[i];
    }
    return copy;
}

WChar* StringUtils::cpyWStr(WString text)
{
    WChar* copy = new WChar[text.size() + 1]();
    for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        copy[i] = text[i];
    }
    return copy;
}

std::string StringUtils::toSString(WString text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (WChar unit : text) {
        // Drops the high byte: 0x20AC becomes 0xAC. Bytes widened by toWString come back
        // unchanged, as 0xFFE9 gives 0xE9.
        narrow += static_cast<char>(static_cast<unsigned char>(unit & 0xFF));
    }
    return narrow;
}

WString StringUtils::toWString(std::string text)
{
    WString wide;
    wide.reserve(text.size());
    for (char byte : text) {
        // Sign extension is the contract: 0xE9 becomes 0xFFE9.
        wide += static_cast<WChar>(static_cast<signed char>(byte));
    }
    return wide;
}

}  // namespace ORVO_MAVRO_SVC_MGR

// Public interface of the diagnostics library: what a host compiles against.
#pragma once

#include <cstddef>
#include <string>

#include "RapidJsonConfig.h"  // first: it sets how RapidJSON checks

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#if defined(_WIN32)
#  if defined(ORVO_MAVRO_BUILDING_LIBRARY)
#    define ORVO_MAVRO_API __declspec(dllexport)
#  else
#    define ORVO_MAVRO_API __declspec(dllimport)
#  endif
#else
#  define ORVO_MAVRO_API __attribute__((visibility("default")))
#endif

namespace ORVO_MAVRO_SVC_MGR {

// Sixteen-bit text units. wchar_t is 32-bit outside Windows, so it is used
// only where it has the width the JSON interface expects.
#if defined(_WIN32)
using WChar = wchar_t;
#else
using WChar = char16_t;
#endif
static_assert(sizeof(WChar) == 2, "WChar must be a 16-bit unit");

using WString = std::basic_string<WChar>;
using WDocument = rapidjson::GenericDocument<rapidjson::UTF16<WChar>>;
using WValue = rapidjson::GenericValue<rapidjson::UTF16<WChar>>;

// Conversions and copies between the JSON side (UTF-16) and the log side
// (bytes). Buffers handed out are released by the caller as each function
// states.
class ORVO_MAVRO_API StringUtils {
public:
    StringUtils() = default;
    StringUtils(const StringUtils&) = default;
    StringUtils(StringUtils&&) = default;
    // Defined in the library so that they are exported with the rest.
    StringUtils& operator=(const StringUtils&);
    StringUtils& operator=(StringUtils&&) noexcept;

    // Copy with terminator, allocated with malloc (release with free); at
    // most 65536 units are copied. Null for a null or empty text.
    static WChar* CollectResponse(const WChar* text);

    // Each byte's decimal value followed by ":".
    static std::string array_to_delimited_string(unsigned char* bytes, size_t count);

    // ASCII a-z to A-Z in place; throws std::invalid_argument for null.
    static void convert_to_upper_case(std::string* text);

    // Copies up to the first zero, allocated with new[] (release with delete[]).
    static char* cpyStr(std::string text);
    static WChar* cpyWStr(WString text);

    // One byte per unit: the unit's low 8 bits.
    static std::string toSString(WString text);

    // One unit per byte: the byte as a signed 8-bit number, widened.
    static WString toWString(std::string text);
};

}  // namespace ORVO_MAVRO_SVC_MGR

// ---------------------------------------------------------------------------
// Exported entry points, by their plain names. The host owns the documents;
// the library keeps no reference to them. Call one at a time.

#include <cstdint>

extern "C" {

// Runs the test that the request's "CoreData" names and appends "CoreData"
// with the outcome to the response root (an object). The first argument is
// ignored. Returns the result code that the response carries.
ORVO_MAVRO_API int32_t CallingTestLayer(int32_t reserved, ORVO_MAVRO_SVC_MGR::WDocument* request,
                                        ORVO_MAVRO_SVC_MGR::WDocument* response);

// Same for a request given as zero-terminated UTF-16 JSON text; the response
// root is replaced by an object holding only "CoreData".
ORVO_MAVRO_API int32_t CallingTestLayerMessage(int32_t reserved, const ORVO_MAVRO_SVC_MGR::WChar* request,
                                               ORVO_MAVRO_SVC_MGR::WDocument* response);

// Help text; release with delete[].
ORVO_MAVRO_API char* GetHelp();

// Path of the library's log file, or "NO LOG"; release with delete[]. On
// Windows the path is UTF-8, which keeps every folder name.
ORVO_MAVRO_API char* GetLogFileName();

// Sets the log file for later records; null changes nothing. On Windows the
// path is read as UTF-8, or in the ANSI code page when it is not valid UTF-8.
ORVO_MAVRO_API void SetLogFileName(const char* path);

}  // extern "C"

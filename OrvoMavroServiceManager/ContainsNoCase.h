// Case-insensitive substring test on 16-bit texts, used inside the library.
#pragma once

#include <locale>

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR {

// True when needle occurs in haystack, each unit compared after upper-casing
// with the locale's wide-character facet. An empty (or null) needle is
// contained everywhere; a null haystack counts as empty.
bool ContainsNoCase(const WString& haystack, const WChar* needle,
                    const std::locale& locale = std::locale());
bool ContainsNoCase(const WChar* haystack, const WChar* needle,
                    const std::locale& locale = std::locale());

}  // namespace ORVO_MAVRO_SVC_MGR

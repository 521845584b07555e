// Literals of WChar text. WChar is char16_t on some platforms and wchar_t on
// others, and no literal prefix fits both: WTEXT("abc") is u"abc" or L"abc",
// whichever has WChar units.
#pragma once

#include <type_traits>

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR::detail {

template <typename Unit>
constexpr const Unit* PickLiteral(const char16_t* utf16, const wchar_t* wide)
{
    if constexpr (std::is_same_v<Unit, char16_t>) {
        return utf16;
    } else {
        return wide;
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR::detail

#define WTEXT(text) \
    (::ORVO_MAVRO_SVC_MGR::detail::PickLiteral<::ORVO_MAVRO_SVC_MGR::WChar>(u"" text, L"" text))

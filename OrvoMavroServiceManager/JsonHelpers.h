// Member test and compact text of UTF-16 JSON values.
#pragma once

#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR {

// True, with `out` set, when `object` has a member `name` that is not null
// (the first of that name counts). Otherwise logs the warning "jsonName:"
// and the name (message 4 when null, 5 when missing) and leaves `out`. A
// value that is not an object counts as an object without members.
bool HasNonNullMember(const WValue& object, const WChar* name, const WValue*& out);

// The member `name` of `object`, or null when it is missing or `object` is
// not an object. Never logs.
const WValue* FindMember(const WValue& object, const WChar* name);

// The string member `name` copied up to its first zero unit; false when the
// member is missing or not a string.
bool StringMember(const WValue& object, const WChar* name, WString& out);

// Compact JSON text of the value.
WString ToJsonText(const WValue& value);

}  // namespace ORVO_MAVRO_SVC_MGR

/*
 * Looks up members of UTF-16 JSON values and writes a value as compact text. FindMember turns both
 * a missing member and a non-object into null, so the other two look-ups build on it and need no
 * check of their own. They set their output only on success, so a caller's default survives a
 * failure.
 */
#include "JsonHelpers.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "OrvoMavroUtilLogger/LogContext.h"

namespace ORVO_MAVRO_SVC_MGR {

const WValue* FindMember(const WValue& object, const WChar* name) {
    // A look-up on anything but an object asserts inside RapidJSON.
    if (!object.IsObject() || name == nullptr) return nullptr;
    auto member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

bool HasNonNullMember(const WValue& object, const WChar* name, const WValue*& out) {
    const WValue* value = FindMember(object, name);
    if (value != nullptr && !value->IsNull()) {
        // Points into the object and copies nothing, so it is valid only while that object lives
        // unchanged.
        out = value;
        return true;
    }
    GetLogContext()->logger->Warning(value != nullptr ? 4 : 5,
                                     "jsonName:" + StringUtils::toSString(name));
    return false;
}

bool StringMember(const WValue& object, const WChar* name, WString& out) {
    const WValue* value = FindMember(object, name);
    if (value == nullptr || !value->IsString()) return false;
    out = WString(value->GetString());
    return true;
}

WString ToJsonText(const WValue& value) {
    using Encoding = rapidjson::UTF16<WChar>;
    // UTF-16 is named throughout because RapidJSON's defaults are UTF-8.
    rapidjson::GenericStringBuffer<Encoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<Encoding>, Encoding, Encoding> writer(buffer);
    value.Accept(writer);
    // The writer escapes zero units, so the text ends at the first one.
    return WString(buffer.GetString());
}

}  // namespace ORVO_MAVRO_SVC_MGR

/*
 * Looks up members of a request document and hands back pointers into it, without copying.
 * ParseJsonValue adds a string check on top of GetJsonValue. Both return false on failure and
 * leave the output untouched, so a caller must test the return value first. The pointers hold only
 * while the document lives and is not changed.
 */
#include "json_utils.h"

#include "class_name.h"
#include "trace_logger.h"
#include "util_helper.h"
#include "wide_text.h"

namespace Orvo::Trellis::Server::Services {

using Logging::LoggingData;

bool JsonUtils::GetJsonValue(const WDocument* document, const WChar* jsonName,
                             const WValue** outJsonValue, const WChar* clientId) {
    const WString client = BoundedCopy(clientId, ClientContext::kMaxClientIdLength);
    const char* className = ClassNameOf<JsonUtils>();
    // A null among these ends the call before document or outJsonValue is dereferenced.
    if (UtilHelper::NullChecker({{document, "document"},
                                 {className, "className"},
                                 {jsonName, "jsonName"},
                                 {outJsonValue, "outJsonValue"}},
                                client.c_str())) {
        return false;
    }
    Logging::TraceLogger* logger = Logging::LogManager::GetLogger();
    // Shared by the two ways a key can be absent: the document is no object, or it has no such
    // member.
    const auto missing = [&] {
        logger->LogWarning(LoggingData{WTEXT("%S.%S - %S missing key %s"), client.c_str(), 0},
                           className, "GetJsonValue", "document", jsonName);
        return false;
    };
    // Only an object has members; anything else lacks the key.
    if (!document->IsObject()) {
        return missing();
    }
    const auto member = document->FindMember(jsonName);
    if (member == document->MemberEnd()) {
        return missing();
    }
    // A key that is present but null fails with its own message, so callers never receive a null
    // value.
    if (member->value.IsNull()) {
        logger->LogWarning(LoggingData{WTEXT("%S.%S - %s cannot be null"), client.c_str(), 0},
                           className, "GetJsonValue", jsonName);
        return false;
    }
    *outJsonValue = &member->value;
    return true;
}

bool JsonUtils::ParseJsonValue(const WDocument* document, const WChar* jsonName,
                               const WChar** resultValue, const WChar* clientId) {
    const char* className = ClassNameOf<JsonUtils>();
    // Unlike GetJsonValue, this also requires a client id.
    if (UtilHelper::NullChecker({{clientId, "clientId"},
                                 {document, "document"},
                                 {className, "className"},
                                 {jsonName, "jsonName"},
                                 {resultValue, "resultValue"}},
                                clientId)) {
        return false;
    }
    const WValue* value = nullptr;
    if (!GetJsonValue(document, jsonName, &value, clientId)) {
        return false;
    }
    // Null has been refused by now, so this catches other types: {"path":7} logs expected 5,
    // RapidJSON's string type, and result 6, its number type.
    if (!value->IsString()) {
        Logging::LogManager::GetLogger()->LogWarning(
            LoggingData{WTEXT("%S.%S - %s is invalid type expected %d result %d"), clientId, 0},
            className, "ParseJsonValue", jsonName, static_cast<int>(rapidjson::kStringType),
            static_cast<int>(value->GetType()));
        return false;
    }
    *resultValue = value->GetString();
    return true;
}

}  // namespace Orvo::Trellis::Server::Services

// Member lookup on UTF-16 request documents.
#pragma once

#include "rapidjson_config.h"  // first: it sets how RapidJSON checks

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>

#include "orvo_service.h"

namespace Orvo::Trellis::Server::Services {

using WEncoding = rapidjson::UTF16<WChar>;
using WDocument = rapidjson::GenericDocument<WEncoding>;
using WValue = rapidjson::GenericValue<WEncoding>;

class JsonUtils {
public:
    // True when the document's first member named `jsonName` (case counts)
    // exists and is not null; its value's address goes to `outJsonValue`.
    static bool GetJsonValue(const WDocument* document, const WChar* jsonName,
                             const WValue** outJsonValue, const WChar* clientId);

    // True when that member is a string; a pointer to its NUL-terminated
    // characters goes to `resultValue`.
    static bool ParseJsonValue(const WDocument* document, const WChar* jsonName,
                               const WChar** resultValue, const WChar* clientId);
};

}  // namespace Orvo::Trellis::Server::Services

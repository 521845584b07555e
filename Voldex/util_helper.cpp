/*
 * Goes through the whole list even after a null is found, so one call logs every missing argument;
 * an empty list gives false.
 */
#include "util_helper.h"

#include "class_name.h"
#include "trace_logger.h"

namespace Orvo::Trellis::Server::Services {

bool UtilHelper::NullChecker(NullCheckList list, const WChar* clientId) {
    Logging::TraceLogger* logger = Logging::LogManager::GetLogger();
    bool anyNull = false;
    for (const auto& [value, name] : list) {
        if (value == nullptr) {
            anyNull = true;
            logger->LogWarning(
                Logging::LoggingData{WTEXT("%S.%S - %S cannot be null"), clientId, 0},
                ClassNameOf<UtilHelper>(), "NullChecker", name);
        }
    }
    return anyNull;
}

}  // namespace Orvo::Trellis::Server::Services

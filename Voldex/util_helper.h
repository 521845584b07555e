// Null checks of operation arguments.
#pragma once

#include <utility>
#include <vector>

#include "orvo_service.h"

namespace Orvo::Trellis::Server::Services {

// A value to test and the name under which a null is reported.
using NullCheckList = std::vector<std::pair<const void*, const char*>>;

class UtilHelper {
public:
    // True when any value of the list is null; each null one is logged as a
    // warning, in list order.
    static bool NullChecker(NullCheckList list, const WChar* clientId);
};

}  // namespace Orvo::Trellis::Server::Services

// Included before any RapidJSON header. A failed internal check of the
// parser (a lone low surrogate written as an escape reaches one) must not
// end the host process: it becomes an exception the plug-in catches.
#pragma once

#include <stdexcept>

namespace Orvo::Trellis::Server::Services {

class JsonCheckFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace Orvo::Trellis::Server::Services

#define RAPIDJSON_ASSERT(x) \
    ((x) ? static_cast<void>(0) \
         : throw ::Orvo::Trellis::Server::Services::JsonCheckFailed("JSON check failed: " #x))

#include <rapidjson/rapidjson.h>

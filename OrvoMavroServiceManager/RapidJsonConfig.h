// How RapidJSON checks inside the library. A failed internal check of the
// parser (a lone low surrogate written as an escape reaches one) must not end
// the host process: it becomes an exception that the entry points catch.
//
// The build defines RAPIDJSON_ASSERT as ORVO_MAVRO_JSON_CHECK for every
// source of the library and its tests, so all of them share one definition;
// a source that reaches RapidJSON before this header fails to compile. The
// public header includes it first. Hosts keep their own RAPIDJSON_ASSERT.
#pragma once

#include <stdexcept>

namespace ORVO_MAVRO_SVC_MGR {

class JsonCheckFailed : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

}  // namespace ORVO_MAVRO_SVC_MGR

#define ORVO_MAVRO_JSON_CHECK(x) \
    ((x) ? static_cast<void>(0) : throw ::ORVO_MAVRO_SVC_MGR::JsonCheckFailed("JSON check failed: " #x))

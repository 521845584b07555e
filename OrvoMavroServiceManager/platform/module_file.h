// Where the library's own file lies.
#pragma once

#include <string>

namespace ORVO_MAVRO_SVC_MGR::platform {

struct ModuleFileResult {
    bool ok = false;
    std::string path;       // full path of the file holding this code
    std::string failedStep; // "GetModuleHandle" or "GetModuleFileName" on failure
    int error = 0;          // system error code on failure
};

ModuleFileResult OwnModuleFile();

}  // namespace ORVO_MAVRO_SVC_MGR::platform

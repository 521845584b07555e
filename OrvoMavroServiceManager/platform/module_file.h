// Where the library's own file lies.
#pragma once

#include <filesystem>
#include <string>

namespace ORVO_MAVRO_SVC_MGR::platform {

struct ModuleFileResult {
    bool ok = false;
    std::string path;       // full path of the file holding this code, in the
                            // form HostPath takes (UTF-8 on Windows)
    std::filesystem::path file;  // the same path exactly as the system gave it,
                                 // for file calls: every name it can hold
                                 // survives, which the text form may not
    std::string failedStep; // "GetModuleHandle" or "GetModuleFileName" on failure
    int error = 0;          // system error code on failure
};

// The file that holds this code: the library, or the program it is linked
// into. Never throws.
ModuleFileResult OwnModuleFile();

// A folder that this platform's settings put in place of the folder of
// OwnModuleFile; empty when there is none.
std::string ModuleFolderSetting();

}  // namespace ORVO_MAVRO_SVC_MGR::platform

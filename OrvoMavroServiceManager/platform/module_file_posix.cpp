// The loader names the file that holds an address of this code (dladdr);
// the setting ORVO_MAVRO_MODULE_DIR stands in for the library's own folder.
#include "platform/module_file.h"

#include <dlfcn.h>

#include <cstdlib>

namespace ORVO_MAVRO_SVC_MGR::platform {

ModuleFileResult OwnModuleFile()
{
    ModuleFileResult result;
    Dl_info info{};
    // Any function of this library names the file it was loaded from.
    if (dladdr(reinterpret_cast<void*>(&OwnModuleFile), &info) == 0) {
        result.failedStep = "GetModuleHandle";
        result.error = 0;
        return result;
    }
    if (info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        result.failedStep = "GetModuleFileName";
        result.error = 0;
        return result;
    }
    result.ok = true;
    result.path = info.dli_fname;
    result.file = result.path;
    return result;
}

std::string ModuleFolderSetting()
{
    const char* folder = std::getenv("ORVO_MAVRO_MODULE_DIR");
    return folder != nullptr ? folder : "";
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

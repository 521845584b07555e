// A test library "Name.dll" is looked for as the shared object "Name.so":
// in the folder named by the setting ORVO_MAVRO_TESTLIB_DIR when set, else
// beside this library and then by the dynamic loader's search. Nothing
// needs freeing after dlclose.
#include "platform/test_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/module_file.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// Shared-object name for a library file name: ".dll" becomes ".so".
std::string HostFileName(const std::string& fileName) {
    const std::string windowsSuffix = ".dll";
    if (fileName.size() >= windowsSuffix.size()) {
        std::string tail = fileName.substr(fileName.size() - windowsSuffix.size());
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (tail == windowsSuffix)
            return fileName.substr(0, fileName.size() - windowsSuffix.size()) + ".so";
    }
    return fileName;
}

}  // namespace

TestLibrary::~TestLibrary() { Release(); }

bool TestLibrary::Load(const std::string& fileName) {
    Release();
    const std::string name = HostFileName(fileName);
    const char* dir = std::getenv("ORVO_MAVRO_TESTLIB_DIR");
    if (dir != nullptr && *dir != '\0') {
        std::string folder = dir;
        if (folder.back() != '/') folder += '/';
        handle_ = dlopen((folder + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle_ != nullptr;
    }
    // Beside this library first. The $ORIGIN run path would find it too,
    // but a loader that intercepts dlopen hides whose run path applies.
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    const size_t slash = module.path.rfind('/');
    if (module.ok && slash != std::string::npos) {
        handle_ = dlopen((module.path.substr(0, slash + 1) + name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) return true;
    }
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
}

void* TestLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void TestLibrary::Release() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR

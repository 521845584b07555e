#include "platform/test_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace ORVO_MAVRO_SVC_MGR {

TestLibrary::~TestLibrary() { Release(); }

std::string TestLibrary::HostFileName(const std::string& fileName) {
    const std::string windowsSuffix = ".dll";
    if (fileName.size() >= windowsSuffix.size()) {
        std::string tail = fileName.substr(fileName.size() - windowsSuffix.size());
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (tail == windowsSuffix)
            return fileName.substr(0, fileName.size() - windowsSuffix.size()) + ".so";
    }
    return fileName;
}

bool TestLibrary::Load(const std::string& fileName) {
    Release();
    std::string path = HostFileName(fileName);
    const char* dir = std::getenv("ORVO_MAVRO_TESTLIB_DIR");
    if (dir != nullptr && *dir != '\0') {
        std::string folder = dir;
        if (folder.back() != '/') folder += '/';
        path = folder + path;
    }
    // A bare name goes through the system search, which includes the run
    // path of this library ($ORIGIN), so test libraries beside it are found.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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

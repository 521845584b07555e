// LoadLibraryW by the bare file name, so that the system's search order for
// libraries applies (the program's folder, the folder SetDllDirectoryW
// names, the system folders, ...; a library of that name already loaded is
// taken as it is); GetProcAddress; FreeLibrary, then CoFreeUnusedLibraries.
#include "platform/test_library.h"

#include <windows.h>
#include <objbase.h>

#include <string>

namespace ORVO_MAVRO_SVC_MGR {

TestLibrary::~TestLibrary() { Release(); }

bool TestLibrary::Load(const std::string& fileName) {
    Release();
    // Widened byte by byte, as StringUtils::toWString does.
    std::wstring name;
    for (char byte : fileName) name += static_cast<wchar_t>(static_cast<signed char>(byte));
    handle_ = LoadLibraryW(name.c_str());
    return handle_ != nullptr;
}

void* TestLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void TestLibrary::Release() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
        CoFreeUnusedLibraries();
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR

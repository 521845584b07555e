#pragma once

// Run-time loading of an outside test library by its desktop file name
// ("OrvoMavroTestsCPU.dll" is looked for as "OrvoMavroTestsCPU.so"), from the
// folder named by ORVO_MAVRO_TESTLIB_DIR when set, else from the folder of
// this library and then by the system search.

#include <string>

namespace ORVO_MAVRO_SVC_MGR {

class TestLibrary {
public:
    TestLibrary() = default;
    ~TestLibrary();
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    // Loads the library; false when it cannot be found or loaded. A library
    // already held is released first.
    bool Load(const std::string& fileName);
    bool Loaded() const { return handle_ != nullptr; }
    // Address of an exported symbol, null when missing or nothing is loaded.
    void* Symbol(const char* name) const;
    // Releases the library; nothing happens when none is held.
    void Release();

    // Host file name for a desktop library name: ".dll" becomes ".so".
    static std::string HostFileName(const std::string& fileName);

    template <typename Function>
    Function Entry(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
};

}  // namespace ORVO_MAVRO_SVC_MGR

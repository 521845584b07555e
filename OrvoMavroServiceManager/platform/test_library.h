#pragma once

// Run-time loading of an outside test library by its file name, such as
// "OrvoMavroTestsCPU.dll": beside this library first, then through the
// system's search for libraries in the places that only the host and the
// system control (never the current folder or the program search path).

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
    // Releases the library, then lets the system free the libraries no longer
    // in use; nothing happens when none is held. Nothing thrown inside the
    // library may still be in flight.
    void Release();

    template <typename Function>
    Function Entry(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* handle_ = nullptr;
};

}  // namespace ORVO_MAVRO_SVC_MGR

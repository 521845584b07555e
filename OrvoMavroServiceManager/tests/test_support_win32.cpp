// Test support on Windows: libraries loaded as a host should load them (by
// full path, what they import from their own folder and the system's safe
// folders only), the built files found from the test program's own folder,
// and the test's folders reached the Windows way. A library that a host loads takes its own folder for the level flag
// files, so each test loads a copy of the manager from its temp folder; the
// fake test libraries are found through the search folder SetDllDirectoryW
// names; the log file is set through the library's own call.
#include <windows.h>

#include <random>

#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"
#include "library_handle.h"

namespace orvo_test {

namespace {

std::filesystem::path TestProgramFolder()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

std::string LastErrorText(const char* call)
{
    return std::string(call) + " failed, error " + std::to_string(GetLastError());
}

}  // namespace

LibraryHandle::LibraryHandle(const std::filesystem::path& file)
    : handle_(LoadLibraryExW(std::filesystem::absolute(file).c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
{
    if (handle_ == nullptr) {
        error_ = LastErrorText("LoadLibraryExW");
    }
}

void LibraryHandle::Close()
{
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

void* LibraryHandle::Symbol(const char* name) const
{
    return handle_ != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name))
                              : nullptr;
}

bool LibraryHandle::IsLoaded(const std::filesystem::path& file)
{
    return GetModuleHandleW(file.c_str()) != nullptr;
}

// The build tree's places, relative to the test program's folder.
std::filesystem::path ManagerLibraryFile()
{
    return (TestProgramFolder() / ORVO_MAVRO_LIBRARY_FILE).lexically_normal();
}

std::filesystem::path FakeFolder(const std::string& variant)
{
    return (TestProgramFolder() / ORVO_FAKE_TESTLIB_ROOT / variant).lexically_normal();
}

std::filesystem::path LoadHostFile()
{
    return TestProgramFolder() / ORVO_MAVRO_LOAD_HOST;
}

std::filesystem::path LogWriterFile()
{
    return TestProgramFolder() / ORVO_MAVRO_LOG_WRITER;
}

std::string LibraryFileName(const std::string& stem)
{
    return stem + ".dll";
}

std::string TestProgramFileName()
{
    return ORVO_MAVRO_TEST_PROGRAM;
}

}  // namespace orvo_test

namespace diagtest {

DiagEnv::DiagEnv()
{
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("orvo_diag_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(ModuleFolder());
    std::filesystem::create_directories(root_ / "log");
    // The library's code linked into this program logs here too.
    ORVO_MAVRO_SVC_MGR::GetLogContext()->logger->SetFileName(LogFile().string());
    UseFakes("all");
}

DiagEnv::~DiagEnv()
{
    SetDllDirectoryW(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void DiagEnv::UseFakes(const std::string& variant)
{
    SetDllDirectoryW(FakeFolder(variant).c_str());
}

std::filesystem::path DiagEnv::ManagerFile()
{
    const std::filesystem::path copy = ModuleFolder() / orvo_test::ManagerLibraryFile().filename();
    if (!std::filesystem::exists(copy)) {
        std::filesystem::copy_file(orvo_test::ManagerLibraryFile(), copy);
    }
    return copy;
}

void DiagEnv::PointLogAt(void (*setLogFileName)(const char*)) const
{
    setLogFileName(LogFile().string().c_str());
}

}  // namespace diagtest

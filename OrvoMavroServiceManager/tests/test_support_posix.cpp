// Test support where the library stands in for Windows: dlopen, and the
// settings that point the library at the test's folders.
#include <dlfcn.h>

#include <cstdlib>
#include <random>

#include "diag_test_support.h"
#include "library_handle.h"

namespace orvo_test {

// RTLD_NOW resolves the functions at once, so a missing one fails here and not at a later call.
// RTLD_LOCAL keeps the library's symbols from serving libraries loaded after it.
LibraryHandle::LibraryHandle(const std::filesystem::path& file)
    : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (handle_ == nullptr) {
        // dlerror hands out its message once and then clears it, so it is called a single time and
        // the text is copied.
        const char* error = dlerror();
        error_ = error != nullptr ? error : "dlopen failed";
    }
}

void LibraryHandle::Close()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
        // The cleared handle makes a second Close do nothing and lets Symbol answer null.
        handle_ = nullptr;
    }
}

void* LibraryHandle::Symbol(const char* name) const
{
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool LibraryHandle::IsLoaded(const std::filesystem::path& file)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded. That handle counts as a
    // reference, so it must be closed or the probe itself would keep the library in memory.
    void* probe = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (probe != nullptr) {
        dlclose(probe);
    }
    return probe != nullptr;
}

std::filesystem::path ManagerLibraryFile()
{
    return ORVO_MAVRO_LIBRARY_FILE;
}

std::filesystem::path FakeFolder(const std::string& variant)
{
    return std::filesystem::path(ORVO_FAKE_TESTLIB_ROOT) / variant;
}

std::filesystem::path LogWriterFile()
{
    return ORVO_MAVRO_LOG_WRITER;
}

std::string LibraryFileName(const std::string& stem)
{
    return stem + ".so";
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
    // The last argument 1 replaces a value left by an earlier test or by the shell.
    setenv("ORVO_MAVRO_LOG_DIR", (root_ / "log").c_str(), 1);
    // Removed rather than set, so that a value from outside does not reach the test.
    unsetenv("ORVO_MAVRO_LOG_FILE");
    setenv("ORVO_MAVRO_MODULE_DIR", ModuleFolder().c_str(), 1);
    setenv("ORVO_MAVRO_DRM_ROOT", (root_ / "no-drm").c_str(), 1);
    UseFakes("all");
}

DiagEnv::~DiagEnv()
{
    std::error_code ec;
    // With the error code a failed removal is ignored; an exception from a destructor would end
    // the program.
    std::filesystem::remove_all(root_, ec);
}

void DiagEnv::UseFakes(const std::string& variant)
{
    setenv("ORVO_MAVRO_TESTLIB_DIR", FakeFolder(variant).c_str(), 1);
}

std::filesystem::path DiagEnv::ManagerFile()
{
    return orvo_test::ManagerLibraryFile();
}

// Nothing to pass on: the constructor has already named the log folder through the environment.
void DiagEnv::PointLogAt(void (*)(const char*)) const {}

}  // namespace diagtest

#pragma once

// Loading the built libraries the way a host does, and where the tests find
// them; one implementation per platform (test_support_*.cpp).

#include <filesystem>
#include <string>

namespace orvo_test {

class LibraryHandle {
public:
    explicit LibraryHandle(const std::filesystem::path& file);
    ~LibraryHandle() { Close(); }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    bool Open() const { return handle_ != nullptr; }
    void Close();
    // Address of an exported symbol; null when missing or not open.
    void* Symbol(const char* name) const;
    // Why opening failed.
    const std::string& Error() const { return error_; }

    // Whether anything in the process still holds the library.
    static bool IsLoaded(const std::filesystem::path& file);

private:
    void* handle_ = nullptr;
    std::string error_;
};

// The built OrvoMavroServiceManager library.
std::filesystem::path ManagerLibraryFile();
// The folder of one set of fake test libraries: "all", "noentry" or "none".
std::filesystem::path FakeFolder(const std::string& variant);
// Windows only: the test host program that loads the manager as a process of
// its own.
std::filesystem::path LoadHostFile();
// The program that appends records through the Logger (log_writer.cpp).
std::filesystem::path LogWriterFile();
// File name of a library on this platform: "OrvoMavroTestsCPU" gives
// "OrvoMavroTestsCPU.dll" or "OrvoMavroTestsCPU.so".
std::string LibraryFileName(const std::string& stem);
// File name of the test program.
std::string TestProgramFileName();

}  // namespace orvo_test

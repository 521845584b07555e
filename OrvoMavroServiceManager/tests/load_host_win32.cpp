// A host of the built library in a process of its own, for the tests of
// where the library looks for its test libraries (the host's folder, its
// current folder and PATH are the process's):
//
//   orvo_mavro_load_host MANAGER_DLL LOG_FILE [ADDED_FOLDER]
//
// Loads the library as a host should (full path, its own folder and the
// system's safe folders for what it imports), adds ADDED_FOLDER with
// AddDllDirectory, sends one CPU speed request and exits with its result
// code; 1 when the library or an entry point is missing.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "OrvoMavroServiceManager.h"

namespace {

std::string Utf8(const std::wstring& text)
{
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) return 1;
    if (argc > 3 && AddDllDirectory(argv[3]) == nullptr) return 1;

    HMODULE manager =
        LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (manager == nullptr) return 1;
    auto setLogFileName = reinterpret_cast<decltype(&SetLogFileName)>(
        reinterpret_cast<void*>(GetProcAddress(manager, "SetLogFileName")));
    auto callingTestLayerMessage = reinterpret_cast<decltype(&CallingTestLayerMessage)>(
        reinterpret_cast<void*>(GetProcAddress(manager, "CallingTestLayerMessage")));
    if (setLogFileName == nullptr || callingTestLayerMessage == nullptr) return 1;

    setLogFileName(Utf8(argv[2]).c_str());
    ORVO_MAVRO_SVC_MGR::WDocument response;
    const int32_t code = callingTestLayerMessage(0, L"{\"CoreData\":{\"TestName\":\"CPUSpeedTest\"}}", &response);
    LocalFree(argv);
    return static_cast<int>(code);
}

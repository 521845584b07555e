// Test libraries loaded beside the manager or through the system's search
// in its safe folders only, and released again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "diag_test_support.h"
#include "library_handle.h"
#include "platform/module_file.h"
#include "platform/test_library.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

class TestLibraryWindows : public ::testing::Test {
protected:
    void TearDown() override { SetDllDirectoryW(nullptr); }

    static std::filesystem::path Fake(const std::string& variant)
    {
        return orvo_test::FakeFolder(variant) / "OrvoMavroTestsCPU.dll";
    }
};

TEST_F(TestLibraryWindows, BareNameIsFoundInTheSearchFolderAndReleased)
{
    SetDllDirectoryW(orvo_test::FakeFolder("all").c_str());
    {
        TestLibrary library;
        ASSERT_TRUE(library.Load("OrvoMavroTestsCPU.dll"));
        EXPECT_TRUE(orvo_test::LibraryHandle::IsLoaded(Fake("all")));
        EXPECT_NE(library.Symbol("CPUSpeedTest"), nullptr);
        EXPECT_EQ(library.Symbol("NoSuchEntryPoint"), nullptr);
        library.Release();
        EXPECT_FALSE(library.Loaded());
        EXPECT_FALSE(orvo_test::LibraryHandle::IsLoaded(Fake("all")));
        // Released once only.
        library.Release();
    }

    SetDllDirectoryW(orvo_test::FakeFolder("none").c_str());
    TestLibrary missing;
    EXPECT_FALSE(missing.Load("OrvoMavroTestsCPU.dll"));
    EXPECT_EQ(missing.Symbol("CPUSpeedTest"), nullptr);
}

TEST_F(TestLibraryWindows, LibraryOfThatNameAlreadyLoadedIsTaken)
{
    // No search folder names it: the system takes the loaded one.
    orvo_test::LibraryHandle loaded(Fake("noentry"));
    ASSERT_TRUE(loaded.Open());
    TestLibrary library;
    ASSERT_TRUE(library.Load("OrvoMavroTestsCPU.dll"));
    EXPECT_EQ(library.Symbol("CPUSpeedTest"), nullptr);
    EXPECT_EQ(library.Symbol("FakeCallCount"), loaded.Symbol("FakeCallCount"));
}

// Runs the test host from "host" in root, with "current" as its current
// folder, "path" first on its PATH and "added" added as a library folder;
// it loads the manager from "manager" and sends one CPU request. Gives the
// request's result code.
DWORD RunHostWithOneRequest(const std::filesystem::path& root)
{
    const std::filesystem::path host = root / "host" / ORVO_MAVRO_LOAD_HOST;
    std::wstring command = L"\"" + host.wstring() + L"\" \"" +
                           (root / "manager" / "OrvoMavroServiceManager.dll").wstring() + L"\" \"" +
                           (root / "host.log").wstring() + L"\" \"" + (root / "added").wstring() + L"\"";

    std::wstring oldPath(32767, L'\0');
    oldPath.resize(GetEnvironmentVariableW(L"PATH", oldPath.data(), static_cast<DWORD>(oldPath.size())));
    SetEnvironmentVariableW(L"PATH", ((root / "path").wstring() + L";" + oldPath).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(host.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        (root / "current").c_str(), &startup, &process);
    SetEnvironmentVariableW(L"PATH", oldPath.c_str());
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return 0;
    CloseHandle(process.hThread);
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

TEST(TestLibrarySearch, OnlyTheManagersHostsAndAddedFoldersAreSearched)
{
    struct Row {
        const char* place;
        bool loaded;
    };
    const std::vector<Row> rows = {
        {"host", true}, {"manager", true}, {"added", true}, {"current", false}, {"path", false},
    };
    for (const Row& row : rows) {
        orvo_test::TempFolder root;
        for (const char* folder : {"host", "manager", "added", "current", "path"}) {
            std::filesystem::create_directory(root.path() / folder);
        }
        std::filesystem::copy_file(orvo_test::LoadHostFile(),
                                   root.path() / "host" / ORVO_MAVRO_LOAD_HOST);
        std::filesystem::copy_file(orvo_test::ManagerLibraryFile(),
                                   root.path() / "manager" / "OrvoMavroServiceManager.dll");
        // Its DllMain leaves a mark beside it: it ran inside the host.
        const std::filesystem::path library = root.path() / row.place / "OrvoMavroTestsCPU.dll";
        std::filesystem::copy_file(orvo_test::FakeFolder("marking") / "OrvoMavroTestsCPU.dll", library);

        EXPECT_EQ(RunHostWithOneRequest(root.path()), row.loaded ? 250000u : 851003u) << row.place;
        EXPECT_EQ(std::filesystem::exists(library.wstring() + L".loaded"), row.loaded) << row.place;
    }
}

TEST(ModuleFileWindows, CodeLinkedIntoTheProgramNamesTheProgram)
{
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    ASSERT_TRUE(module.ok) << module.failedStep << " " << module.error;
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    // The path comes in UTF-8.
    EXPECT_EQ(std::filesystem::path(std::u8string(module.path.begin(), module.path.end())),
              std::filesystem::path(std::wstring(program, length)));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

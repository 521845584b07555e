// Test libraries loaded by their bare file names through the system's search
// for libraries, and released again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "diag_test_support.h"
#include "library_handle.h"
#include "platform/module_file.h"
#include "platform/test_library.h"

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

TEST(ModuleFileWindows, CodeLinkedIntoTheProgramNamesTheProgram)
{
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    ASSERT_TRUE(module.ok) << module.failedStep << " " << module.error;
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::filesystem::path(module.path), std::filesystem::path(std::wstring(program, length)));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

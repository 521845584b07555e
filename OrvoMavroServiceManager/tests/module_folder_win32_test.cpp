// The library in a folder whose name the ANSI code page cannot hold: every
// path it builds in its own folder keeps the name (UTF-8 inside, UTF-16 at
// the file calls).
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "diag_test_support.h"
#include "manager_host.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

// Greek capital omega and two CJK ideographs.
const wchar_t* const FolderName = L"\u03A9\u65E5\u672C";

std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ModuleFolderWindows, LoadedLibraryKeepsItsFolderName)
{
    orvo_test::TempFolder root;
    const std::filesystem::path folder = root.path() / "m" / FolderName;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(orvo_test::ManagerLibraryFile(), folder / "OrvoMavroServiceManager.dll");
    std::ofstream(folder / "debug3.flg").close();
    {
        diagtest::ManagerHost host(folder / "OrvoMavroServiceManager.dll");
        ASSERT_TRUE(host.Loaded());
        host.setLogFileName("trace.txt");
        EXPECT_EQ(host.LogFileName(), Utf8(folder / "trace.LOG"));
        diagtest::WDocument response;
        EXPECT_EQ(host.Call(diagtest::Request("NoSuchTest"), response), 851004);
    }
    // Written there, and the flag file there let the debug3 line through.
    const std::string log = ReadAll(folder / "trace.LOG");
    EXPECT_NE(log.find(", 551002, debug3: Entering CallingTestLayer(WDocument*), [ORVO_MAVRO_SVC_MGR]\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(", 851004, error: Error in test name!"), std::string::npos) << log;
}

TEST(ModuleFolderWindows, FileCallsKeepTheName)
{
    orvo_test::TempFolder root;
    const std::filesystem::path folder = root.path() / FolderName;
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "orvolgrphf.lef", std::ios::binary) << "..";

    EXPECT_TRUE(FileExists(Utf8(folder)));
    EXPECT_TRUE(FileExists(Utf8(folder / "orvolgrphf.lef")));
    EXPECT_EQ(ReadWholeFile(Utf8(folder / "orvolgrphf.lef")), "..");

    // A log there is written and rotated there.
    const std::filesystem::path log = folder / "BRISKLOG.LOG";
    std::ofstream(log, std::ios::binary) << "old log";
    std::filesystem::resize_file(log, 5000001);
    Logger logger{"R", CodeBaseManager};
    logger.SetLevelThreshold(LevelNormal);
    logger.SetFileName(Utf8(log));
    logger.Normal(1, "next");
    EXPECT_EQ(std::filesystem::file_size(folder / "BRISKLOG1.LOG"), 5000001u);
    EXPECT_EQ(ReadAll(log).substr(24), ", 251001, normal: next, [R]\r\n");
}

TEST(ModuleFolderWindows, TextInTheAnsiCodePageStillNamesItsFile)
{
    // An older host or a path-holder file may give the code page's bytes
    // rather than UTF-8 (E9 alone is not valid UTF-8).
    orvo_test::TempFolder root;
    const std::string ansiName = "caf\xE9.txt";
    wchar_t wide[16] = {};
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, ansiName.c_str(), -1, wide, 16), 0);
    std::ofstream(root.path() / wide, std::ios::binary) << "x";
    EXPECT_TRUE(FileExists(Utf8(root.path()) + "\\" + ansiName));
    EXPECT_EQ(ReadWholeFile(Utf8(root.path()) + "\\" + ansiName), "x");
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

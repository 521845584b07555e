// Folder sizes of trees whose contents the test knows: every level, names
// that need care, request paths echoed as sent, trees deeper than the path
// limit of the host's calls, and paths that name no folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service_host.h"
#include "test_files.h"

namespace voldex_test {
namespace {

struct Counts {
    int folders;
    int files;
    long long bytes;
};

std::string FolderResponse(const std::string& path, const Counts& counts) {
    return R"({"result":{"folderInfo":{"path":")" + JsonEscaped(path) +
           R"(","subFolderCount":)" + std::to_string(counts.folders) +
           R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}";
}

Reply FolderSize(ServiceHost& host, const std::string& path) {
    return host.Call(2, R"({"path":")" + JsonEscaped(path) + "\"}");
}

const std::string kOddName = "sp\u00e4ce & 'q'";

// Five folders and five files of 100088 bytes in all, over four levels.
void BuildTree(const TempFolder& folder) {
    for (const char* name : {"top", "top/a", "top/a/b", "top/a/b/c", "top/empty"}) {
        MakeFolder(folder.Path(name));
    }
    MakeFolder(folder.Path("top/" + kOddName));
    WriteFile(folder.Path("top/one"), 1);
    WriteFile(folder.Path("top/a/ten"), 10);
    WriteFile(folder.Path("top/a/b/big"), 100000);
    WriteFile(folder.Path("top/a/b/c/zero"), 0);
    WriteFile(folder.Path("top/" + kOddName + "/\u65e5\u672c"), 77);
}

TEST(StorageCommands, FolderSizeCountsEveryLevelBelowTheFolder) {
    TempFolder folder;
    BuildTree(folder);
    ServiceHost host;
    LogCapture log;
    const struct {
        std::string path;
        Counts counts;
    } cases[] = {
        {folder.Path("top"), {5, 5, 100088}},
        {folder.Path("top/a"), {2, 3, 100010}},
        {folder.Path("top/a/b/c"), {0, 1, 0}},
        {folder.Path("top/empty"), {0, 0, 0}},
        {folder.Path("top/" + kOddName), {0, 1, 77}},
    };
    for (const auto& c : cases) {
        const Reply reply = FolderSize(host, c.path);
        EXPECT_EQ(reply.code, ResultCode::Success) << c.path;
        EXPECT_EQ(reply.text, FolderResponse(c.path, c.counts));
    }
    EXPECT_TRUE(log.records().empty());
}

TEST(StorageCommands, ThePathComesBackAsItWasSent) {
    TempFolder folder;
    BuildTree(folder);
    ServiceHost host;
    const std::string separator(1, Separator());
    for (const std::string& path :
         {folder.Path("top") + separator, folder.Path("top/a") + separator + ".." + separator,
          folder.Path("top/./empty/..")}) {
        EXPECT_EQ(FolderSize(host, path).text, FolderResponse(path, {5, 5, 100088}));
    }
}

TEST(StorageCommands, TreesDeeperThanThePathLimitAreWalkedWhole) {
    TempFolder folder;
    MakeFolder(folder.Path("deep"));
    // Two branches of 150 levels ("d" and a separator each, more than the
    // 260 characters of a Windows path): the walk climbs all the way back
    // from the first before it goes down the second.
    constexpr int kDepth = 150;
    for (const char* branch : {"deep/one", "deep/two"}) {
        MakeFolder(folder.Path(branch));
        MakeDeepChain(folder.Path(branch), kDepth, 7, 1);
    }
    ASSERT_GT(folder.Path("deep/one").size() + 2 * kDepth, 260u);
    ServiceHost host;
    EXPECT_EQ(FolderSize(host, folder.Path("deep")).text,
              FolderResponse(folder.Path("deep"),
                             {2 + 2 * kDepth, 2 * (kDepth + 1), 2 * (kDepth * 2 + 7)}));
}

TEST(StorageCommands, APathThatNamesNoListableFolderIsNotFound) {
    TempFolder folder;
    WriteFile(folder.Path("file"), 4);
    ServiceHost host;
    LogCapture log;
    const Reply reply = FolderSize(host, folder.Path("file"));
    EXPECT_EQ(reply.code, ResultCode::NotFound);
    EXPECT_EQ(reply.text, ErrorResponse("Error getting Folder Space info", ResultCode::NotFound));
    // The controller and the command each report it.
    EXPECT_THAT(log.Texts(),
                ::testing::ElementsAre(
                    "class Orvo::Trellis::Server::Services::HardDisk::HardDiskController."
                    "GetFolderSpaceInfo - Error getting Folder Space info",
                    "class Orvo::Trellis::Server::Services::HardDisk::Voldex."
                    "GetFolderSpaceInfo - Error getting Folder Space info"));
}

}  // namespace
}  // namespace voldex_test

// The five storage commands against real peers: du and find for sizes and
// counts, df and statvfs for space, trash-cli for recycle bins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "sandbox_posix.h"
#include "service_host.h"

namespace voldex_test {
namespace {

// The answers are compared as whole text, so the order of members matters as much as their values.
// The letter is the one the request used, in the same case.
std::string RecycleBinResponse(const std::string& letter, const PeerCounts& counts) {
    return R"({"result":{"recycleBinInfo":{"driveLetter":")" + letter +
           R"(","folderCount":)" + std::to_string(counts.folders) +
           R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}";
}

// The path goes in unchanged, so the caller must pass it already escaped for JSON.
std::string FolderResponse(const std::string& jsonPath, const PeerCounts& counts) {
    return R"({"result":{"folderInfo":{"path":")" + jsonPath +
           R"(","subFolderCount":)" + std::to_string(counts.folders) +
           R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}";
}

// The whole answer of a successful emptying: a status and no data beside it.
const std::string kSuccessOnly = "{\"result\":{" + SuccessStatus() + "}}";

// A small tree with nesting, empty folders, links, a FIFO-free mix of sizes
// and names that need care in JSON.
void BuildTree(const std::string& top) {
    // MakeFolder creates one level at a time, so parents come first. Below top this gives five
    // folders and seven other entries: five files and two links. A link counts as a file and is
    // not followed, otherwise /usr would swell every total.
    MakeFolder(top);
    MakeFolder(top + "/a");
    MakeFolder(top + "/a/b");
    MakeFolder(top + "/a/b/c");
    MakeFolder(top + "/empty");
    MakeFolder(top + "/sp\u00e4ce \"q\"");
    WriteFile(top + "/one", 1);
    WriteFile(top + "/a/ten", 10);
    WriteFile(top + "/a/b/big", 100000);
    WriteFile(top + "/a/b/c/zero", 0);
    WriteFile(top + "/sp\u00e4ce \"q\"/\u65e5\u672c", 77);
    MakeLink("/usr", top + "/to-folder");
    MakeLink(top + "/one", top + "/a/to-file");
}

// Keeps only the lines that name a path below the given folder, so that other entries trash-list
// may find on the machine do not disturb the counts.
std::vector<std::string> TrashListLines(const std::string& under) {
    std::vector<std::string> lines;
    std::istringstream output(RunProgram({"trash-list"}).output);
    for (std::string line; std::getline(output, line);) {
        if (line.find(under) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(StorageCommands, RecycleBinFilledByTrashPutIsCountedEmptiedAndStays) {
    Sandbox sandbox;
    const std::string work = sandbox.DriveC() + "/work";
    BuildTree(work);
    for (const char* item : {"one", "a", "empty"}) {
        ASSERT_EQ(RunProgram({"trash-put", work + "/" + item}).status, 0) << item;
    }
    // One line for each trashed item, not for each file inside: the folder "a" is a single entry.
    ASSERT_EQ(TrashListLines(work).size(), 3u);
    ASSERT_TRUE(Exists(sandbox.HomeTrash() + "/files/a/b/big"));
    ServiceHost host;
    const PeerCounts counts = CountWithPeers(sandbox.HomeTrash());
    // Each trashed item has its own info file, which makes three. The other five are one, a/ten,
    // a/b/big, a/b/c/zero and the link a/to-file.
    EXPECT_EQ(counts.files, 3u /*info*/ + 5u);
    // Both cases of the letter find the same bin, and each comes back as it was sent.
    for (const char* letter : {"C", "c"}) {
        const Reply reply = host.Call(0, std::string(R"({"driveLetter":")") + letter + "\"}");
        EXPECT_EQ(reply.code, ResultCode::Success);
        EXPECT_EQ(reply.text, RecycleBinResponse(letter, counts));
    }

    const Reply emptied = host.Call(3, R"({"driveLetter":"c"})");
    EXPECT_EQ(emptied.code, ResultCode::Success);
    EXPECT_EQ(emptied.text, kSuccessOnly);
    EXPECT_TRUE(TrashListLines(work).empty());
    EXPECT_TRUE(Exists(sandbox.HomeTrash()));
    // With -mindepth 1 find leaves out the bin folder itself, so no output means that the folder
    // stayed and all its contents went.
    EXPECT_EQ(RunProgram({"find", sandbox.HomeTrash(), "-mindepth", "1"}).output, "");
    EXPECT_TRUE(Exists(work + "/sp\u00e4ce \"q\"/\u65e5\u672c"));  // untrashed files stay

    EXPECT_EQ(host.Call(0, R"({"driveLetter":"C"})").text,
              RecycleBinResponse("C", PeerCounts{}));
    // trash-cli goes on working with the emptied bin.
    ASSERT_EQ(RunProgram({"trash-put", work + "/sp\u00e4ce \"q\""}).status, 0);
    EXPECT_EQ(TrashListLines(work).size(), 1u);
}

// A drive without a bin and a drive that does not exist give the same NotFound, for reading as
// well as for emptying.
TEST(StorageCommands, OtherDrivesUseTheirOwnTrashFolder) {
    Sandbox sandbox;
    ServiceHost host;
    // D has no bin yet; Z is not in the drive table.
    for (int function : {0, 3}) {
        for (const char* letter : {"D", "Z"}) {
            const Reply reply = host.Call(function, std::string(R"({"driveLetter":")") + letter + "\"}");
            EXPECT_EQ(reply.code, ResultCode::NotFound);
            EXPECT_EQ(reply.text, ErrorResponse(function == 0 ? "Error getting Recycle Bin info"
                                                              : "Error trying to empty Recycle Bin",
                                                ResultCode::NotFound));
        }
    }
    // The tree lies directly in the bin, without the files and info folders of trash-cli:
    // everything below the bin is counted and removed, whatever its layout.
    BuildTree(sandbox.DriveDTrash());
    const PeerCounts counts = CountWithPeers(sandbox.DriveDTrash());
    EXPECT_EQ(host.Call(0, R"({"driveLetter":"d"})").text, RecycleBinResponse("d", counts));
    EXPECT_EQ(host.Call(3, R"({"driveLetter":"D"})").text, kSuccessOnly);
    EXPECT_EQ(RunProgram({"find", sandbox.DriveDTrash(), "-mindepth", "1"}).output, "");
    // The tree held a link to /usr; emptying must remove the link and leave its target alone.
    EXPECT_TRUE(Exists("/usr/bin"));
}

// The two bins hold 9 and 4 bytes, so the size shows which one answered. H gets the home trash,
// and C falls back to the .Trash folder at its own root; neither adds the other's file.
TEST(StorageCommands, TheHomeTrashBelongsToTheDriveWithTheLongestRoot) {
    Sandbox sandbox;
    MakeFolder(sandbox.HomeTrash());
    WriteFile(sandbox.HomeTrash() + "/home", 9);
    MakeFolder(sandbox.DriveC() + "/.Trash-" + Uid());
    WriteFile(sandbox.DriveC() + "/.Trash-" + Uid() + "/volume", 4);
    // H's root is c/data: deeper than C's, so the home trash is H's.
    MakeLink(sandbox.DriveC() + "/data", sandbox.Path("drives/H"));
    ServiceHost host;
    EXPECT_THAT(host.Call(0, R"({"driveLetter":"H"})").text,
                ::testing::HasSubstr(R"("folderCount":0,"fileCount":1,"sizeInBytes":9)"));
    EXPECT_THAT(host.Call(0, R"({"driveLetter":"C"})").text,
                ::testing::HasSubstr(R"("folderCount":0,"fileCount":1,"sizeInBytes":4)"));
}

TEST(StorageCommands, DiskSpaceMatchesStatvfsAndDf) {
    Sandbox sandbox;
    ServiceHost host;
    const Reply reply = host.Call(1, R"({"driveLetter":"c"})");
    ASSERT_EQ(reply.code, ResultCode::Success);
    rapidjson::Document document;
    document.Parse(reply.text.c_str());
    ASSERT_FALSE(document.HasParseError());
    const auto& info = document["result"]["diskSpaceInfo"];
    // RapidJSON keeps members in the order of the text, so walking them by position checks the
    // order in which the answer wrote them.
    const auto member = info.MemberBegin();
    ASSERT_EQ(info.MemberCount(), 3u);
    EXPECT_STREQ(member[0].name.GetString(), "driveLetter");
    EXPECT_STREQ(member[1].name.GetString(), "bytesAvailable");
    EXPECT_STREQ(member[2].name.GetString(), "sizeInBytes");
    EXPECT_STREQ(info["driveLetter"].GetString(), "c");

    struct statvfs volume;
    ASSERT_EQ(::statvfs(sandbox.DriveC().c_str(), &volume), 0);
    const auto total = static_cast<std::int64_t>(volume.f_blocks * volume.f_frsize);
    // f_bavail counts the blocks open to ordinary users, without those reserved for root; df's
    // avail column means the same.
    const auto available = static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize);
    EXPECT_EQ(info["sizeInBytes"].GetInt64(), total);
    // -B1 makes df print plain bytes. Its first line is the heading, which has to be skipped
    // before the numbers are read.
    std::istringstream df(RunProgram({"df", "-B1", "--output=size,avail", sandbox.DriveC()}).output);
    std::string header;
    std::getline(df, header);
    std::int64_t dfSize = 0;
    std::int64_t dfAvailable = 0;
    df >> dfSize >> dfAvailable;
    EXPECT_EQ(info["sizeInBytes"].GetInt64(), dfSize);
    // Other processes write to the same volume meanwhile.
    constexpr std::int64_t kDrift = 512LL << 20;
    // The size of the volume is compared exactly above, but free space may move between the calls,
    // so 512 MiB either way is accepted.
    EXPECT_NEAR(static_cast<double>(info["bytesAvailable"].GetInt64()), static_cast<double>(available), kDrift);
    EXPECT_NEAR(static_cast<double>(info["bytesAvailable"].GetInt64()), static_cast<double>(dfAvailable), kDrift);
    EXPECT_EQ(document["result"]["commandResponse"]["resultCode"].GetUint(), 0u);

    for (const char* missing : {"Z", "E"}) {
        const Reply none = host.Call(1, std::string(R"({"driveLetter":")") + missing + "\"}");
        EXPECT_EQ(none.code, ResultCode::NotFound);
        EXPECT_EQ(none.text, ErrorResponse("Error getting Disk Space info", ResultCode::NotFound));
    }
}

// The sandbox's table still lies on disk with its folder for D; only the variable that points to
// it is gone. C then reports the volume of "/" and D is not found.
TEST(StorageCommands, WithoutADriveTableOnlyCIsThereAtTheRoot) {
    Sandbox sandbox;
    ::unsetenv("VOLDEX_DRIVES_DIR");
    ServiceHost host;
    const Reply c = host.Call(1, R"({"driveLetter":"C"})");
    ASSERT_EQ(c.code, ResultCode::Success);
    struct statvfs volume;
    ASSERT_EQ(::statvfs("/", &volume), 0);
    // The closing brace belongs to the match: without it, a longer number that starts with the
    // same digits would pass too.
    EXPECT_THAT(c.text, ::testing::HasSubstr(
                            R"("sizeInBytes":)" + std::to_string(volume.f_blocks * volume.f_frsize) + "}"));
    EXPECT_EQ(host.Call(1, R"({"driveLetter":"D"})").code, ResultCode::NotFound);
}

TEST(StorageCommands, FolderSizeAgreesWithDuAndFind) {
    Sandbox sandbox;
    const std::string top = sandbox.Path("tree");
    BuildTree(top);
    ServiceHost host;
    const PeerCounts counts = CountWithPeers(top);
    // These fixed numbers check the peers themselves against the known tree, before their counts
    // are used to judge the service.
    EXPECT_EQ(counts.folders, 5u);
    EXPECT_EQ(counts.files, 7u);
    const std::string jsonTop = top;  // no characters that need escaping
    EXPECT_EQ(host.Call(2, R"({"path":")" + top + "\"}").text, FolderResponse(jsonTop, counts));
    // The request's text comes back as it was sent.
    EXPECT_EQ(host.Call(2, R"({"path":")" + top + "/a/../\"}").text,
              FolderResponse(jsonTop + "/a/../", counts));
    // This is the JSON form of the name, with a backslash before each quote. The peers on the next
    // lines need the real name, so they get it without the backslashes.
    const std::string odd = top + "/sp\u00e4ce \\\"q\\\"";
    EXPECT_EQ(host.Call(2, R"({"path":")" + odd + "\"}").text,
              FolderResponse(odd, CountWithPeers(top + "/sp\u00e4ce \"q\"")));
    EXPECT_EQ(host.Call(2, R"({"path":")" + top + "/empty\"}").text,
              FolderResponse(top + "/empty", PeerCounts{}));
    // A request may escape what it likes; the answer writes it plainly.
    EXPECT_EQ(host.Call(2, R"({"path":"\u002f)" + top.substr(1) + "/empty\"}").text,
              FolderResponse(top + "/empty", PeerCounts{}));
}

// The path exists but is a regular file, and that counts as not found rather than as a folder of
// size zero.
TEST(StorageCommands, AFolderThatCannotBeListedIsNotFound) {
    Sandbox sandbox;
    WriteFile(sandbox.Path("file"), 4);
    ServiceHost host;
    const Reply reply = host.Call(2, R"({"path":")" + sandbox.Path("file") + "\"}");
    EXPECT_EQ(reply.code, ResultCode::NotFound);
    EXPECT_EQ(reply.text, ErrorResponse("Error getting Folder Space info", ResultCode::NotFound));
}

// The drives are in three states: C and D have bins to empty, and K has only a link where its bin
// would be. K is passed over without making the run fail.
TEST(StorageCommands, EmptyAllRecycleBinsEmptiesEveryDrive) {
    Sandbox sandbox;
    ServiceHost host;
    // No bin anywhere is no failure.
    EXPECT_EQ(host.Call(4, "{}").text, kSuccessOnly);
    MakeFolder(sandbox.HomeTrash());
    BuildTree(sandbox.HomeTrash() + "/files");
    BuildTree(sandbox.DriveDTrash());
    MakeFolder(sandbox.Path("drives/K"));
    MakeLink("/usr", sandbox.Path("drives/K/.Trash-" + Uid()));  // a link is no bin
    // Spaces around and inside the empty object are valid JSON and must not matter.
    const Reply reply = host.Call(4, " { } ");
    EXPECT_EQ(reply.code, ResultCode::Success);
    EXPECT_EQ(reply.text, kSuccessOnly);
    for (const std::string& bin : {sandbox.HomeTrash(), sandbox.DriveDTrash()}) {
        EXPECT_TRUE(Exists(bin));
        EXPECT_EQ(RunProgram({"find", bin, "-mindepth", "1"}).output, "");
    }
    // Had K's link been followed, the contents of /usr would have been at stake.
    EXPECT_TRUE(Exists("/usr/bin"));
    // Asked for by itself, K has no bin, although the run over all drives just succeeded.
    EXPECT_EQ(host.Call(3, R"({"driveLetter":"K"})").code, ResultCode::NotFound);
}

TEST(StorageCommands, ADriveThatCannotBeTestedEndsTheRunWithAFailure) {
    Sandbox sandbox;
    MakeFolder(sandbox.HomeTrash());
    BuildTree(sandbox.HomeTrash() + "/files");
    // E's entry loops, so its bin cannot be tested; G comes after it.
    MakeLink(sandbox.Path("drives/E"), sandbox.Path("drives/E"));
    MakeFolder(sandbox.Path("drives/G"));
    const std::string binG = sandbox.Path("drives/G/.Trash-" + Uid());
    BuildTree(binG);
    ServiceHost host;
    LogCapture log;
    const Reply reply = host.Call(4, "{}");
    EXPECT_EQ(reply.code, ResultCode::GeneralFailure);
    EXPECT_EQ(reply.text, ErrorResponse("Error trying to empty Recycle Bin", ResultCode::GeneralFailure));
    // C comes before E and was emptied already; the failure does not bring its contents back. So
    // an error answer can still mean that some bins are empty.
    EXPECT_EQ(RunProgram({"find", sandbox.HomeTrash(), "-mindepth", "1"}).output, "");
    EXPECT_TRUE(Exists(binG + "/a/b/big"));  // visiting stops at the failure
    // One failure is logged twice, first by the controller and then by the command that called it.
    EXPECT_THAT(log.Texts(),
                ::testing::ElementsAre(
                    "class Orvo::Trellis::Server::Services::HardDisk::HardDiskController."
                    "EmptyAllRecycleBins - Error trying to empty Recycle Bin",
                    "class Orvo::Trellis::Server::Services::HardDisk::Voldex."
                    "EmptyAllRecycleBins - Error trying to empty Recycle Bin"));
}

}  // namespace
}  // namespace voldex_test

// The storage commands on real Windows drive letters, under Wine: drives
// mapped to the test's own folders, recycle bins with read-only files,
// nested and empty folders, trees deeper than MAX_PATH and links to folders
// outside, and the free space of a drive against what Linux says of the
// folder behind it.
//
// Where Wine differs from Windows: Unix links show as reparse points with
// tag 0, so a link to a folder passes as a junction does; a link to a file
// shows as the file itself (its target's attributes and file ID), and
// deleting it deletes its target, so fixtures hold links to folders only; Z: is the whole Unix tree, so a test that
// empties every drive first takes Z: away, and runs alone, as drive mappings
// are shared by all tests of the prefix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <rapidjson/document.h>

#include <cstdio>
#include <stdexcept>

#include "service_host.h"
#include "test_files.h"
#include "wine_support.h"

namespace voldex_test {
namespace {

struct Counts {
    int folders;
    int files;
    long long bytes;
};

std::string RecycleBinResponse(const std::string& letter, const Counts& counts) {
    return R"({"result":{"recycleBinInfo":{"driveLetter":")" + letter +
           R"(","folderCount":)" + std::to_string(counts.folders) +
           R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}";
}

std::string FolderResponse(const std::string& path, const Counts& counts) {
    return R"({"result":{"folderInfo":{"path":")" + JsonEscaped(path) +
           R"(","subFolderCount":)" + std::to_string(counts.folders) +
           R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}";
}

std::string LetterRequest(char letter) {
    return std::string(R"({"driveLetter":")") + letter + "\"}";
}

const std::string kSuccessOnly = "{\"result\":{" + SuccessStatus() + "}}";
const std::string kUser = "S-1-5-21-1000";

void MakeFolderLink(const std::string& target, const std::string& link) {
    const UnixResult made = RunUnixScript("ln -sT \"$1\" \"$2\"\n", {UnixPath(target), UnixPath(link)});
    if (made.status != 0) {
        throw std::runtime_error("cannot link " + link + ": " + made.output);
    }
}

// A drive of the test's own: a folder mapped to a free drive letter, with a
// folder "outside" beside it that links in its recycle bin point at.
class WineDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UnderWine()) {
            GTEST_SKIP() << "maps drive letters of a Wine prefix";
        }
        MakeFolder(folder_.Path("outside"));
        MakeFolder(folder_.Path("outside/inner"));
        WriteFile(folder_.Path("outside/kept"), 11);
        SetReadOnly(folder_.Path("outside/kept"));
        WriteFile(folder_.Path("outside/inner/kept"), 12);
    }

    // A drive mapped to a new folder of the test's.
    std::unique_ptr<MappedDrive> NewDrive(const std::string& name) {
        MakeFolder(folder_.Path(name));
        return std::make_unique<MappedDrive>(UnixPath(folder_.Path(name)));
    }

    static std::string Bin(const MappedDrive& drive) { return drive.Root() + "$Recycle.Bin"; }

    // Fills the drive's recycle bin the way Windows lays it out, with what
    // the walks must handle; returns what a scan should count.
    Counts FillBin(const MappedDrive& drive) {
        const std::string user = Bin(drive) + "\\" + kUser;
        MakeFolder(Bin(drive));
        WriteFile(Bin(drive) + "\\desktop.ini", 129);
        MakeFolder(user);
        WriteFile(user + "\\$RAB12CD.txt", 5000);
        WriteFile(user + "\\$IAB12CD.txt", 544);
        WriteFile(user + "\\$RREAD.txt", 21);
        SetReadOnly(user + "\\$RREAD.txt");
        MakeFolder(user + "\\$RFOLDER");
        MakeFolder(user + "\\$RFOLDER\\nested");
        WriteFile(user + "\\$RFOLDER\\nested\\file", 3);
        MakeFolder(user + "\\$REMPTY");
        MakeFolderLink(folder_.Path("outside"), user + "\\$RLINK");
        // Deeper than MAX_PATH: 150 levels of "\d".
        MakeFolder(user + "\\$RDEEP");
        MakeDeepChain(user + "\\$RDEEP", 150, 9, 1);
        return Counts{5 + 150, 5 + 151, 129 + 5000 + 544 + 21 + 3 + 150 * 2 + 9};
    }

    // After emptying, only the folder that holds the link is left: the link
    // is neither entered nor removed, so its folder cannot go either.
    void ExpectEmptied(const MappedDrive& drive) {
        EXPECT_THAT(FolderNames(Bin(drive)), ::testing::ElementsAre(kUser));
        EXPECT_THAT(FolderNames(Bin(drive) + "\\" + kUser), ::testing::ElementsAre("$RLINK"));
    }

    void ExpectOutsideIntact() {
        EXPECT_THAT(FolderNames(folder_.Path("outside")), ::testing::ElementsAre("inner", "kept"));
        EXPECT_THAT(FolderNames(folder_.Path("outside/inner")), ::testing::ElementsAre("kept"));
        EXPECT_EQ(FileSize(folder_.Path("outside/kept")), 11u);
        EXPECT_TRUE(IsReadOnly(folder_.Path("outside/kept")));
        EXPECT_EQ(FileSize(folder_.Path("outside/inner/kept")), 12u);
    }

    TempFolder folder_;
};

using WineDrives = WineDrive;

TEST_F(WineDrives, ARecycleBinIsCountedAndEmptiedAndNothingOutsideChanges) {
    const auto drive = NewDrive("drive");
    const Counts counts = FillBin(*drive);
    ASSERT_GT(Bin(*drive).size() + 1 + kUser.size() + 7 + 2 * 150, 260u);
    ServiceHost host;
    const std::string lower(1, static_cast<char>(drive->letter() - 'A' + 'a'));
    EXPECT_EQ(host.Call(0, LetterRequest(lower[0])).text, RecycleBinResponse(lower, counts));
    EXPECT_EQ(host.Call(2, R"({"path":")" + JsonEscaped(Bin(*drive)) + "\"}").text,
              FolderResponse(Bin(*drive), counts));

    const Reply emptied = host.Call(3, LetterRequest(drive->letter()));
    EXPECT_EQ(emptied.code, ResultCode::Success);
    EXPECT_EQ(emptied.text, kSuccessOnly);
    ExpectEmptied(*drive);
    EXPECT_EQ(host.Call(0, LetterRequest(drive->letter())).text,
              RecycleBinResponse(std::string(1, drive->letter()), Counts{1, 0, 0}));
    ExpectOutsideIntact();
}

TEST_F(WineDrives, AFolderLinkPassesAsAJunctionAndIsNeverEnteredBelow) {
    const auto drive = NewDrive("drive");
    MakeFolder(drive->Root() + "holder");
    WriteFile(drive->Root() + "holder\\own", 4);
    MakeFolderLink(folder_.Path("outside"), drive->Root() + "holder\\link");
    ServiceHost host;
    // Below the named folder the link is neither counted nor entered.
    EXPECT_EQ(host.Call(2, R"({"path":")" + JsonEscaped(drive->Root() + "holder") + "\"}").text,
              FolderResponse(drive->Root() + "holder", Counts{0, 1, 4}));
    // Named itself, it is listed: its reparse tag is not that of a symbolic
    // link, and any other reparse point is a usable path.
    const std::string link = drive->Root() + "holder\\link";
    EXPECT_EQ(host.Call(2, R"({"path":")" + JsonEscaped(link) + "\"}").text,
              FolderResponse(link, Counts{1, 2, 23}));
}

TEST_F(WineDrives, FreeSpaceOfAMappedDriveIsWhatStatvfsSaysOfItsFolder) {
    const auto drive = NewDrive("drive");
    ServiceHost host;
    const Reply reply = host.Call(1, LetterRequest(drive->letter()));
    ASSERT_EQ(reply.code, ResultCode::Success);
    const UnixResult stat =
        RunUnixScript("stat -f -c '%S %b %a' \"$1\"\n", {UnixPath(folder_.Path("drive"))});
    ASSERT_EQ(stat.status, 0) << stat.output;
    unsigned long long fragment = 0;
    unsigned long long blocks = 0;
    unsigned long long available = 0;
    ASSERT_EQ(std::sscanf(stat.output.c_str(), "%llu %llu %llu", &fragment, &blocks, &available), 3);

    rapidjson::Document document;
    document.Parse(reply.text.c_str());
    ASSERT_FALSE(document.HasParseError());
    const auto& info = document["result"]["diskSpaceInfo"];
    EXPECT_EQ(info["driveLetter"].GetString(), std::string(1, drive->letter()));
    // Wine hands out space in whole clusters of 4096 bytes.
    constexpr unsigned long long kCluster = 4096;
    EXPECT_EQ(static_cast<unsigned long long>(info["sizeInBytes"].GetInt64()),
              blocks * fragment / kCluster * kCluster);
    // Other processes write to the same volume meanwhile.
    constexpr double kDrift = 512.0 * 1024 * 1024;
    EXPECT_NEAR(static_cast<double>(info["bytesAvailable"].GetInt64()),
                static_cast<double>(available * fragment / kCluster * kCluster), kDrift);

    // Wine gives A and B to no folder: no drive is there.
    EXPECT_EQ(host.Call(1, LetterRequest('B')).text,
              ErrorResponse("Error getting Disk Space info", ResultCode::NotFound));
}

TEST_F(WineDrives, AFileInUseStaysAndEmptyingStillSucceeds) {
    const auto drive = NewDrive("drive");
    MakeFolder(Bin(*drive));
    WriteFile(Bin(*drive) + "\\goes", 3);
    WriteFile(Bin(*drive) + "\\busy", 4);
    const HANDLE busy = ::CreateFileW(Utf16(Bin(*drive) + "\\busy").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    ServiceHost host;
    const Reply reply = host.Call(3, LetterRequest(drive->letter()));
    ::CloseHandle(busy);
    EXPECT_EQ(reply.text, kSuccessOnly);
    EXPECT_THAT(FolderNames(Bin(*drive)), ::testing::ElementsAre("busy"));
}

TEST_F(WineDrives, AHardLinkInTheBinGoesAndTheFileOutsideStaysReadOnly) {
    // Both names share one file and its read-only flag. Wine lacks the
    // disposition that ignores read-only, so the walk has to clear the flag
    // to delete the name in the bin.
    const auto drive = NewDrive("drive");
    MakeFolder(Bin(*drive));
    const std::string outside = folder_.Path("outside/kept");
    const UnixResult linked =
        RunUnixScript("ln \"$1\" \"$2\"\n", {UnixPath(outside), UnixPath(Bin(*drive) + "\\$RHARD")});
    ASSERT_EQ(linked.status, 0) << linked.output;
    ASSERT_TRUE(IsReadOnly(Bin(*drive) + "\\$RHARD"));
    WriteFile(Bin(*drive) + "\\$RREAD", 7);
    SetReadOnly(Bin(*drive) + "\\$RREAD");

    ServiceHost host;
    const Reply emptied = host.Call(3, LetterRequest(drive->letter()));
    EXPECT_EQ(emptied.code, ResultCode::Success);
    EXPECT_EQ(emptied.text, kSuccessOnly);
    EXPECT_THAT(FolderNames(Bin(*drive)), ::testing::IsEmpty());
    ExpectOutsideIntact();
    const UnixResult names = RunUnixScript("stat -c %h \"$1\"\n", {UnixPath(outside)});
    EXPECT_EQ(names.output, "1\n");
}

TEST_F(WineDrives, ADriveWithoutARecycleBinHasNoneToReadOrEmpty) {
    const auto drive = NewDrive("drive");
    ServiceHost host;
    EXPECT_EQ(host.Call(0, LetterRequest(drive->letter())).text,
              ErrorResponse("Error getting Recycle Bin info", ResultCode::NotFound));
    EXPECT_EQ(host.Call(3, LetterRequest(drive->letter())).text,
              ErrorResponse("Error trying to empty Recycle Bin", ResultCode::NotFound));
    EXPECT_EQ(host.Call(1, LetterRequest(drive->letter())).code, ResultCode::Success);
}

// Command 4 visits every letter: these run alone (see the test list).
using WineAllDrives = WineDrive;

TEST_F(WineAllDrives, EveryDrivesRecycleBinIsEmptied) {
    const auto first = NewDrive("first");
    const auto bare = NewDrive("bare");
    const auto second = NewDrive("second");
    FillBin(*first);
    FillBin(*second);
    // Drive C is the prefix's own, which holds no recycle bin.
    ASSERT_FALSE(Exists("C:\\$Recycle.Bin"));
    ServiceHost host;
    Reply reply;
    {
        UnixRootDriveRemoved noUnixRoot;
        ASSERT_FALSE(Exists("Z:\\"));
        reply = host.Call(4, " { } ");
    }
    EXPECT_EQ(reply.code, ResultCode::Success);
    EXPECT_EQ(reply.text, kSuccessOnly);
    ExpectEmptied(*first);
    ExpectEmptied(*second);
    EXPECT_FALSE(Exists(Bin(*bare)));
    ExpectOutsideIntact();
}

TEST_F(WineAllDrives, ADriveThatCannotBeTestedEndsTheRunWithAFailure) {
    const auto first = NewDrive("first");
    const MappedDrive loop = MappedDrive::Looping();
    const auto after = NewDrive("after");
    ASSERT_LT(first->letter(), loop.letter());
    ASSERT_LT(loop.letter(), after->letter());
    FillBin(*first);
    const Counts untouched = FillBin(*after);
    ServiceHost host;
    LogCapture log;
    Reply reply;
    {
        UnixRootDriveRemoved noUnixRoot;
        reply = host.Call(4, "{}");
    }
    EXPECT_EQ(reply.code, ResultCode::GeneralFailure);
    EXPECT_EQ(reply.text, ErrorResponse("Error trying to empty Recycle Bin", ResultCode::GeneralFailure));
    EXPECT_THAT(log.Texts(),
                ::testing::ElementsAre(
                    "class Orvo::Trellis::Server::Services::HardDisk::HardDiskController."
                    "EmptyAllRecycleBins - Error trying to empty Recycle Bin",
                    "class Orvo::Trellis::Server::Services::HardDisk::Voldex."
                    "EmptyAllRecycleBins - Error trying to empty Recycle Bin"));
    ExpectEmptied(*first);
    // Visiting stops at the drive that cannot be tested.
    EXPECT_EQ(host.Call(0, LetterRequest(after->letter())).text,
              RecycleBinResponse(std::string(1, after->letter()), untouched));
}

}  // namespace
}  // namespace voldex_test

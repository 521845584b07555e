// Walks stay inside the named folder: links and other mounts are neither
// followed nor crossed, nothing outside changes, and depth is no limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "sandbox_posix.h"
#include "service_host.h"

namespace voldex_test {
namespace {

// Nothing is escaped, so the value must hold no quote or backslash.
std::string Request(const std::string& member, const std::string& value) {
    return "{\"" + member + "\":\"" + value + "\"}";
}

// With -mindepth 1 the folder itself is left out, so an empty folder gives an empty string.
std::string Listing(const std::string& folder) {
    return RunProgram({"find", folder, "-mindepth", "1"}).output;
}

// What is outside the bin: a folder and a file that links inside point at.
struct Outside {
    explicit Outside(const Sandbox& sandbox)
        : folder(sandbox.Path("outside")), file(sandbox.Path("outside-file")) {
        MakeFolder(folder);
        MakeFolder(folder + "/inner");
        // The three files have different modes, so a permission change that went through a link
        // shows up in ExpectIntact even when the file survives.
        WriteFile(folder + "/kept", 11, 0400);
        WriteFile(folder + "/inner/kept", 12, 0640);
        WriteFile(file, 13, 0600);
    }
    void ExpectIntact() const {
        EXPECT_EQ(Mode(folder), 0755u);
        EXPECT_EQ(Mode(folder + "/kept"), 0400u);
        EXPECT_EQ(Mode(folder + "/inner/kept"), 0640u);
        EXPECT_EQ(Mode(file), 0600u);
        EXPECT_EQ(CountWithPeers(folder).files, 2u);
        // 11 + 12 bytes of the two "kept" files; the 13 bytes of `file` lie beside the folder, not
        // in it.
        EXPECT_EQ(CountWithPeers(folder).bytes, 23u);
    }
    std::string folder;
    std::string file;
};

// 2100 levels of two characters make 4200, more than the 4096 bytes Linux accepts in one path, so
// a walk that hands whole paths to system calls fails before the bottom.
constexpr int kDeep = 2100;  // "d/" per level: twice the path limit

TEST(FolderWalkSafety, EmptyingRemovesEverythingRealAndNothingOutside) {
    Sandbox sandbox;
    Outside outside(sandbox);
    const std::string files = sandbox.HomeTrash() + "/files";
    MakeFolder(sandbox.HomeTrash());
    MakeFolder(files);
    MakeFolder(sandbox.HomeTrash() + "/info");
    WriteFile(sandbox.HomeTrash() + "/info/x.trashinfo", 40);
    WriteFile(files + "/read-only", 21, 0444);
    // Opening a FIFO for reading normally blocks until a writer comes, so a walk that opened each
    // entry that way would hang here.
    ASSERT_EQ(::mkfifo((files + "/fifo").c_str(), 0600), 0);
    MakeLink(outside.folder, files + "/to-folder");
    MakeLink(outside.file, files + "/to-file");
    MakeLink(outside.folder + "/kept", files + "/to-read-only");
    // A link to itself: following it fails with ELOOP, while removing the link as such works.
    MakeLink(files + "/loop", files + "/loop");
    MakeFolder(files + "/deep");
    MakeDeepChain(files + "/deep", kDeep, 7, 2);

    ServiceHost host;
    const PeerCounts counts = CountWithPeers(sandbox.HomeTrash());
    // The three are "files", "info" and "deep"; the links to folders add none.
    EXPECT_EQ(counts.folders, 3u + kDeep);
    // The seven are x.trashinfo, read-only, the FIFO and the four links, each counted as a file.
    // The chain adds 2 * 2100 + 1, which makes 4208 in all.
    EXPECT_EQ(counts.files, 7u + 2u * kDeep + 1u);
    const Reply scan = host.Call(0, Request("driveLetter", "C"));
    EXPECT_EQ(scan.text, R"({"result":{"recycleBinInfo":{"driveLetter":"C","folderCount":)" +
                             std::to_string(counts.folders) + R"(,"fileCount":)" +
                             std::to_string(counts.files) + R"(,"sizeInBytes":)" +
                             std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}");
    // Here the walk starts at "deep" itself, which is not counted, so the folder count is 2100 and
    // not 2103.
    const Reply size = host.Call(2, Request("path", files + "/deep"));
    EXPECT_THAT(size.text, ::testing::HasSubstr(R"("subFolderCount":)" + std::to_string(kDeep) +
                                                R"(,"fileCount":)" + std::to_string(2 * kDeep + 1)));

    const Reply emptied = host.Call(3, Request("driveLetter", "C"));
    EXPECT_EQ(emptied.code, ResultCode::Success);
    // The bin loses everything, "files" and "info" included, but stays as an empty folder.
    EXPECT_EQ(Listing(sandbox.HomeTrash()), "");
    EXPECT_TRUE(Exists(sandbox.HomeTrash()));
    outside.ExpectIntact();
}

TEST(FolderWalkSafety, SeveralDeepBranchesAreWalkedCompletely) {
    Sandbox sandbox;
    const std::string files = sandbox.HomeTrash() + "/files";
    MakeFolder(sandbox.HomeTrash());
    MakeFolder(files);
    // The walk climbs back from one deep branch and goes down the next ones
    // from the same folders.
    for (const char* branch : {"one", "two", "three"}) {
        MakeFolder(files + "/" + branch);
        MakeDeepChain(files + "/" + branch, 300, 5, 1);
        // A chain of depth 0 adds files to a folder two levels down but no folder, so the walk
        // finds files beside a deep branch there.
        MakeDeepChain(files + "/" + branch + "/d/d", 0, 6, 3);
    }
    ServiceHost host;
    const PeerCounts counts = CountWithPeers(files);
    // Each branch counts its own folder and 300 levels below it: 3 * 301 = 903.
    EXPECT_EQ(counts.folders, 3u * 301u);
    EXPECT_EQ(host.Call(2, Request("path", files)).text,
              R"({"result":{"folderInfo":{"path":")" + files + R"(","subFolderCount":)" +
                  std::to_string(counts.folders) + R"(,"fileCount":)" + std::to_string(counts.files) +
                  R"(,"sizeInBytes":)" + std::to_string(counts.bytes) + "}," + SuccessStatus() + "}}");
    EXPECT_EQ(host.Call(3, Request("driveLetter", "C")).code, ResultCode::Success);
    EXPECT_EQ(Listing(sandbox.HomeTrash()), "");
}

TEST(FolderWalkSafety, ABinThatIsALinkIsReadButNeverEmptied) {
    Sandbox sandbox;
    Outside outside(sandbox);
    MakeLink(outside.folder, sandbox.HomeTrash());
    ServiceHost host;
    const Reply scan = host.Call(0, Request("driveLetter", "C"));
    EXPECT_EQ(scan.code, ResultCode::Success);
    // The scan does go through the link at the bin's own path: "inner" and the two "kept" files of
    // 11 and 12 bytes are counted.
    EXPECT_THAT(scan.text, ::testing::HasSubstr(R"("folderCount":1,"fileCount":2,"sizeInBytes":23)"));
    const Reply emptied = host.Call(3, Request("driveLetter", "C"));
    // Emptying the same path is refused as a whole, where following the link would delete the
    // outside folder's content.
    EXPECT_EQ(emptied.code, ResultCode::NotFound);
    EXPECT_EQ(emptied.text, ErrorResponse("Error trying to empty Recycle Bin", ResultCode::NotFound));
    EXPECT_EQ(host.Call(4, "{}").code, ResultCode::Success);
    outside.ExpectIntact();
}

// Runs `check` in a child process under an account without privileges, so
// that permissions apply; returns its verdict.
bool RunUnprivileged(const std::function<bool()>& check) {
    // Root passes over permission bits; any other account already meets them, so the check can run
    // in this process.
    if (::geteuid() != 0) {
        return check();
    }
    // The account is dropped in a child because setuid as root cannot be undone, and the later
    // tests still need the privileges.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user ID is dropped, the process may no longer change its
        // group. The verdict travels as the exit status, and _exit keeps the child from running
        // the test program's exit handlers.
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as a failed check.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderWalkSafety, AFolderBelowThatCannotBeListedGivesNotFoundNotPartialCounts) {
    Sandbox sandbox;
    // Lets the unprivileged account pass through the sandbox's root to reach the bin.
    ASSERT_EQ(::chmod(sandbox.root().c_str(), 0755), 0);
    const std::string files = sandbox.HomeTrash() + "/files";
    MakeFolder(sandbox.HomeTrash());
    MakeFolder(files);
    WriteFile(files + "/visible", 3);
    MakeFolder(files + "/locked");
    WriteFile(files + "/locked/hidden", 4);
    // Mode 0 shuts out the owner too, so the test also holds when it is not run as root.
    ASSERT_EQ(::chmod((files + "/locked").c_str(), 0), 0);
    const bool ok = RunUnprivileged([&] {
        ServiceHost host;
        const Reply bin = host.Call(0, Request("driveLetter", "C"));
        const Reply folder = host.Call(2, Request("path", files));
        // "visible" could be counted, yet both commands must answer with the bare error and no
        // count of 1.
        return bin.code == ResultCode::NotFound &&
               bin.text == ErrorResponse("Error getting Recycle Bin info", ResultCode::NotFound) &&
               folder.code == ResultCode::NotFound &&
               folder.text == ErrorResponse("Error getting Folder Space info", ResultCode::NotFound);
    });
    EXPECT_TRUE(ok);
}

TEST(FolderWalkSafety, EntriesThatResistDeletionStillLeaveASuccess) {
    Sandbox sandbox;
    ASSERT_EQ(::chmod(sandbox.root().c_str(), 0755), 0);
    const std::string files = sandbox.HomeTrash() + "/files";
    MakeFolder(sandbox.HomeTrash());
    MakeFolder(files);
    WriteFile(files + "/goes", 3);
    MakeFolder(files + "/guarded");
    WriteFile(files + "/guarded/stays", 4);
    // Removing an entry takes write permission on the folder that holds it, so these two are
    // opened to the unprivileged account.
    for (const std::string& folder : {sandbox.HomeTrash(), files}) {
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
    ASSERT_EQ(::chmod((files + "/goes").c_str(), 0666), 0);
    // Without write permission on "guarded" its file cannot be removed, and the folder, not being
    // empty, cannot go either.
    ASSERT_EQ(::chmod((files + "/guarded").c_str(), 0555), 0);
    const bool ok = RunUnprivileged([&] {
        ServiceHost host;
        const Reply reply = host.Call(3, Request("driveLetter", "C"));
        return reply.code == ResultCode::Success;
    });
    EXPECT_TRUE(ok);
    // Shows that the entry that resists does not stop the removal of what lies beside it.
    EXPECT_FALSE(Exists(files + "/goes"));
    EXPECT_TRUE(Exists(files + "/guarded/stays"));
}

// A private mount namespace for this test process, or nothing when the
// system does not allow one.
bool PrivateMounts() {
    // The order matters: the namespace is split off first, so that making the mounts private
    // changes only this process's copy. Without the private step, mounts made here could spread
    // back to the system's namespace where "/" is shared.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST(FolderWalkSafety, MountPointsBelowTheFolderAreNeitherCountedNorEntered) {
    if (!PrivateMounts()) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    Sandbox sandbox;
    Outside outside(sandbox);
    const std::string files = sandbox.HomeTrash() + "/files";
    MakeFolder(sandbox.HomeTrash());
    MakeFolder(files);
    WriteFile(files + "/real", 5);
    MakeFolder(files + "/same-volume");
    MakeFolder(files + "/other-volume");
    // A bind mount on the same volume keeps the device number; /proc is
    // another file system.
    ASSERT_EQ(::mount(outside.folder.c_str(), (files + "/same-volume").c_str(), nullptr, MS_BIND, nullptr), 0);
    // The two mounts need different tests: /proc shows by its device number, but the bind mount of
    // the outside folder does not.
    ASSERT_EQ(::mount("/proc", (files + "/other-volume").c_str(), nullptr, MS_BIND, nullptr), 0);

    ServiceHost host;
    // Only "files" and the 5 bytes of "real" count; the two mount points are left out even as
    // folders.
    EXPECT_THAT(host.Call(0, Request("driveLetter", "C")).text,
                ::testing::HasSubstr(R"("folderCount":1,"fileCount":1,"sizeInBytes":5)"));
    EXPECT_THAT(host.Call(2, Request("path", files)).text,
                ::testing::HasSubstr(R"("subFolderCount":0,"fileCount":1,"sizeInBytes":5)"));
    // Mount points that stay behind do not turn the result into an error.
    EXPECT_EQ(host.Call(3, Request("driveLetter", "C")).code, ResultCode::Success);
    EXPECT_FALSE(Exists(files + "/real"));
    EXPECT_TRUE(Exists(files + "/same-volume/inner/kept"));
    EXPECT_TRUE(Exists("/proc/self"));
    ::umount2((files + "/same-volume").c_str(), MNT_DETACH);
    ::umount2((files + "/other-volume").c_str(), MNT_DETACH);
    outside.ExpectIntact();
}

}  // namespace
}  // namespace voldex_test

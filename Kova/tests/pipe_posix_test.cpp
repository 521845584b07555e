#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console_events.h"
#include "tests/pipe_test_client.h"
#include "tests/pipe_test_fixture.h"

namespace kova {
namespace {

using test::PipeTestClient;
namespace fs = std::filesystem;

constexpr unsigned NOBODY = 65534;
constexpr auto BOUND = std::chrono::seconds(20);

// The pipe "Kova_Test" in a private pipe folder of the test's own.
class PipeLinuxTest : public test::PipeFixture {
protected:
    fs::path folder() const { return fs::path(path).parent_path(); }
};

// Runs `body` in a child process and returns its exit status. The child
// does only plain system calls: this process may have other threads.
template <class Body>
int in_child(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Connects as the user `uid` (needs root), sends one message and reports
// how the server answered: 0 closed, 1 no connection, 2 other.
int connect_as(unsigned uid, const std::string& path) {
    if (::syscall(SYS_setgid, uid) != 0 || ::syscall(SYS_setuid, uid) != 0) return 3;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 1;
    ::send(fd, "-enable", 7, MSG_NOSIGNAL);
    char reply[16];
    return ::recv(fd, reply, sizeof(reply), 0) <= 0 ? 0 : 2;
}

TEST_F(PipeLinuxTest, MessagesKeepTheirBoundsAndLongOnesArriveInPieces) {
    PipeInstance pipe("Kova_Test");
    PipeTestClient client(path);
    pipe.connect();
    EXPECT_TRUE(pipe.is_connected());

    const std::string longer(PIPE_BUFFER_SIZE + 4464, 'x');
    client.send("");
    client.send("-enable");
    client.send(longer);
    client.send("-reset");

    EXPECT_EQ(pipe.read(), "");
    EXPECT_EQ(pipe.read(), "-enable");
    EXPECT_EQ(pipe.read(), longer.substr(0, PIPE_BUFFER_SIZE));
    EXPECT_EQ(pipe.read(), longer.substr(PIPE_BUFFER_SIZE));
    EXPECT_EQ(pipe.read(), "-reset");

    // An empty message is not the end; the end is.
    client.close();
    EXPECT_THROW(pipe.read(), PipeClosedError);
}

TEST_F(PipeLinuxTest, WriteSendsOneMessageAndNeverRaisesSigpipe) {
    PipeInstance pipe("Kova_Test");
    PipeTestClient client(path);
    pipe.connect();
    pipe.write("NA");
    EXPECT_EQ(client.receive(), std::optional<std::string>("NA"));

    client.close();
    // The already connected client is gone: the connect step says so.
    EXPECT_THROW(pipe.connect(), PipeClosedError);
    EXPECT_THROW(pipe.write("NA"), PipeClosedError);
}

TEST_F(PipeLinuxTest, OneInstancePerNameUntilItIsClosed) {
    auto first = std::make_unique<PipeInstance>("Kova_Test");
    EXPECT_THROW(PipeInstance("Kova_Test"), PipeError);
    // Another process is refused as well.
    EXPECT_EQ(in_child([] {
                  try {
                      PipeInstance other("Kova_Test");
                      return 0;
                  } catch (const PipeError&) {
                      return 1;
                  }
              }),
              1);
    // A different name is a different pipe.
    EXPECT_NO_THROW(PipeInstance("Kova_Other"));

    first.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(PipeTestClient::try_connect(path), ENOENT);
    EXPECT_NO_THROW(PipeInstance("Kova_Test"));
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PipeLinuxTest, ClosingAnInstanceLeavesNothingInTheFolder) {
    {
        PipeInstance pipe("Kova_Test");
        EXPECT_EQ(listing(folder()), (std::vector<std::string>{"Kova_Test", "Kova_Test.lock"}));
        PipeTestClient client(path);
        pipe.connect();
        pipe.write("NA");
        // Listening again puts a new socket in the old one's place.
        pipe.disconnect();
        EXPECT_EQ(listing(folder()), (std::vector<std::string>{"Kova_Test", "Kova_Test.lock"}));
        PipeTestClient next(path);
        pipe.connect();
        pipe.write("NA");
    }
    EXPECT_TRUE(fs::is_empty(folder()));
    // A name that was given up can be taken again, and again leaves nothing.
    { PipeInstance again("Kova_Test"); }
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(PipeLinuxTest, FilesThatNoLongerAreThisInstancesAreLeftAlone) {
    auto first = std::make_unique<PipeInstance>("Kova_Test");
    // Its files moved aside; a second instance makes new ones at the names.
    fs::rename(path, path + ".moved");
    fs::rename(path + ".lock", path + ".lock.moved");
    auto second = std::make_unique<PipeInstance>("Kova_Test");

    first.reset();
    EXPECT_EQ(listing(folder()), (std::vector<std::string>{"Kova_Test", "Kova_Test.lock", "Kova_Test.lock.moved",
                                                                "Kova_Test.moved"}));
    {
        PipeTestClient client(path);
        second->connect();
        client.send("-sanity");
        EXPECT_EQ(second->read(), "-sanity");
    }
    EXPECT_THROW(PipeInstance("Kova_Test"), PipeError);

    second.reset();
    EXPECT_EQ(listing(folder()), (std::vector<std::string>{"Kova_Test.lock.moved", "Kova_Test.moved"}));
}

// The forced end of the program takes its pipes with it, as the system
// does with a pipe whose last handle goes.
TEST_F(PipeLinuxTest, AnAbruptEndOfTheProcessLeavesOnlyOtherFiles) {
    // The child ends at once, with an instance open and a wait under way.
    EXPECT_EQ(in_child([]() -> int {
                  PipeInstance pipe("Kova_Test");
                  std::thread waiting([&] {
                      try {
                          pipe.connect();
                      } catch (const PipeError&) {
                      }
                  });
                  waiting.detach();
                  platform::end_this_process(7);
              }),
              7);
    EXPECT_TRUE(fs::is_empty(folder()));

    // Also after it has served a client and listens again.
    EXPECT_EQ(in_child([&]() -> int {
                  PipeInstance pipe("Kova_Test");
                  {
                      PipeTestClient client(path);
                      pipe.connect();
                  }
                  pipe.disconnect();
                  platform::end_this_process(7);
              }),
              7);
    EXPECT_TRUE(fs::is_empty(folder()));

    EXPECT_EQ(in_child([&]() -> int {
                  PipeInstance pipe("Kova_Test");
                  ::rename(path.c_str(), (path + ".moved").c_str());
                  platform::end_this_process(7);
              }),
              7);
    EXPECT_EQ(listing(folder()), std::vector<std::string>{"Kova_Test.moved"});
}

TEST_F(PipeLinuxTest, StaleSocketFileIsReplacedButOtherFilesAreNot) {
    {
        // A socket file left behind, as by a crashed run.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    {
        PipeInstance pipe("Kova_Test");
        PipeTestClient client(path);
        pipe.connect();
    }
    std::ofstream(path) << "not a pipe";
    EXPECT_THROW(PipeInstance("Kova_Test"), PipeError);
    EXPECT_TRUE(fs::is_regular_file(path));
}

TEST_F(PipeLinuxTest, SocketIsOwnerOnlyAndDescriptorsCloseOnExec) {
    PipeInstance pipe("Kova_Test");
    PipeTestClient client(path);
    pipe.connect();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Every socket and lock descriptor of this process is close-on-exec,
    // so a child such as powercfg inherits none. The test client's too.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || !(target.starts_with("socket:") || target.ends_with(".lock"))) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

TEST_F(PipeLinuxTest, FolderComesFromTheSettingsAndMustBePrivate) {
    EXPECT_EQ(pipe_folder(), folder().string());

    struct Case {
        fs::perms mode;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {fs::perms::owner_all, true},
        {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
             fs::perms::others_exec,
         true},
        {fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec, false},
        {fs::perms::all, false},
    };
    for (const Case& c : cases) {
        fs::permissions(folder(), c.mode);
        if (c.accepted) {
            EXPECT_NO_THROW(PipeInstance("Kova_Test")) << static_cast<int>(c.mode);
        } else {
            EXPECT_THROW(PipeInstance("Kova_Test"), PipeError) << static_cast<int>(c.mode);
        }
    }
    fs::permissions(folder(), fs::perms::owner_all);

    ::setenv("KOVA_PIPE_DIR", (folder() / "missing").c_str(), 1);
    EXPECT_THROW(pipe_folder(), PipeError);

    ::unsetenv("KOVA_PIPE_DIR");
    ::setenv("XDG_RUNTIME_DIR", folder().string().c_str(), 1);
    EXPECT_EQ(pipe_folder(), folder().string());

    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = "/tmp/Kova-" + std::to_string(::geteuid());
    const bool existed = fs::exists(fallback);
    EXPECT_EQ(pipe_folder(), fallback);
    EXPECT_EQ(fs::status(fallback).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // Made here, outside the test's own folder: it goes again, and only while
    // empty, since a Kova may have started using it meanwhile.
    std::error_code ignored;
    if (!existed) fs::remove(fallback, ignored);
}

TEST_F(PipeLinuxTest, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
    ASSERT_EQ(::chown(folder().string().c_str(), NOBODY, NOBODY), 0);
    EXPECT_THROW(PipeInstance("Kova_Test"), PipeError);
}

TEST_F(PipeLinuxTest, ClientOfAnotherUserIsClosedAndTheWaitGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    PipeInstance pipe("Kova_Test");
    // The owner-only socket keeps other users out from the start.
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::others_exec);
    EXPECT_EQ(in_child([&] { return connect_as(NOBODY, path); }), 1);

    // Opened up by mistake, the socket still lets only this user in.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    std::vector<unsigned long> refused;
    auto server = std::async(std::launch::async, [&] {
        pipe.connect([&](unsigned long uid) { refused.push_back(uid); });
        return pipe.read();
    });
    EXPECT_EQ(in_child([&] { return connect_as(NOBODY, path); }), 0);
    PipeTestClient owner(path);
    owner.send("-sanity");
    ASSERT_EQ(server.wait_for(BOUND), std::future_status::ready);
    EXPECT_EQ(server.get(), "-sanity");
    EXPECT_EQ(refused, std::vector<unsigned long>{NOBODY});
}

// The connect step within BOUND; one that would wait longer is cancelled,
// and the test fails instead of hanging.
void take_next_client(PipeInstance& pipe, PipeCanceller& canceller) {
    auto waiting = std::async(std::launch::async, [&] { pipe.connect(); });
    if (waiting.wait_for(BOUND) != std::future_status::ready) {
        ADD_FAILURE() << "no client was taken";
        canceller.cancel();
    }
    waiting.get();
}

// Clients that connect right after another, or while it is served, wait
// their turn with what they sent: each is read in its turn, one that sent
// and left at once included, and the first one's service resets none.
TEST_F(PipeLinuxTest, ClientsThatConnectWhileAnotherIsServedAreReadInTheirTurn) {
    PipeCanceller canceller;
    PipeInstance pipe("Kova_Test", &canceller);
    PipeTestClient first(path);
    first.send("-sanity");
    PipeTestClient second(path);
    second.send("-reset");
    take_next_client(pipe, canceller);
    EXPECT_EQ(pipe.read(), "-sanity");

    PipeTestClient third(path);
    third.send("");
    third.send("-enable");
    {
        PipeTestClient leaving(path);
        leaving.send("-disable");
    }
    pipe.disconnect();
    EXPECT_EQ(first.receive(), std::nullopt);

    take_next_client(pipe, canceller);
    EXPECT_EQ(pipe.read(), "-reset");
    pipe.disconnect();
    EXPECT_EQ(second.receive(), std::nullopt);

    take_next_client(pipe, canceller);
    EXPECT_EQ(pipe.read(), "");
    EXPECT_EQ(pipe.read(), "-enable");
    pipe.write("NA");
    pipe.disconnect();
    EXPECT_EQ(third.receive(), std::optional<std::string>("NA"));
    EXPECT_EQ(third.receive(), std::nullopt);

    take_next_client(pipe, canceller);
    EXPECT_EQ(pipe.read(), "-disable");
    EXPECT_THROW(pipe.read(), PipeClosedError);
    pipe.disconnect();
    EXPECT_THROW(PipeInstance("Kova_Test"), PipeError);
}

// A socket file removed from under the instance (by a cleaner of old files,
// say) is put back at the next disconnect; the clients that came before are
// still taken first, and nothing is left once the instance is closed.
TEST_F(PipeLinuxTest, ANameTakenAwayComesBackAndTheClientsThatCameBeforeAreServed) {
    {
        PipeCanceller canceller;
        PipeInstance pipe("Kova_Test", &canceller);
        PipeTestClient first(path);
        take_next_client(pipe, canceller);
        PipeTestClient waiting(path);
        waiting.send("-reset");
        fs::remove(path);
        pipe.disconnect();
        EXPECT_EQ(listing(folder()), (std::vector<std::string>{"Kova_Test", "Kova_Test.lock"}));
        EXPECT_EQ(first.receive(), std::nullopt);

        PipeTestClient later(path);
        later.send("-sanity");
        take_next_client(pipe, canceller);
        EXPECT_EQ(pipe.read(), "-reset");
        pipe.disconnect();
        take_next_client(pipe, canceller);
        EXPECT_EQ(pipe.read(), "-sanity");
    }
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(PipeLinuxTest, CancelReleasesAWaitingCallForGood) {
    PipeCanceller canceller;
    PipeInstance pipe("Kova_Test", &canceller);
    auto waiting = std::async(std::launch::async, [&] { pipe.connect(); });
    canceller.cancel();
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    EXPECT_THROW(waiting.get(), PipeCancelledError);
    EXPECT_TRUE(canceller.cancelled());

    // Later calls end at once, even with a client waiting.
    PipeTestClient client(path);
    EXPECT_THROW(pipe.connect(), PipeCancelledError);
}

TEST_F(PipeLinuxTest, CancelReleasesAWaitingRead) {
    PipeCanceller canceller;
    PipeInstance pipe("Kova_Test", &canceller);
    PipeTestClient client(path);
    pipe.connect();
    auto waiting = std::async(std::launch::async, [&] { return pipe.read(); });
    canceller.cancel();
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    EXPECT_THROW(waiting.get(), PipeCancelledError);
}

}  // namespace
}  // namespace kova

// The Windows named pipe: one instance per name, its access list, message
// bounds, a client that leaves, and the canceller.

#include "platform/pipe.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/wide_text_win32.h"
#include "tests/pipe_test_client_win32.h"
#include "tests/pipe_test_fixture.h"

namespace kova {
namespace {

using test::PipeTestClient;

constexpr auto BOUND = std::chrono::seconds(20);

using PipeWindowsTest = test::PipeFixture;

std::string user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    wchar_t* text = nullptr;
    EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
    const std::string sid = platform::utf8_text(text);
    ::LocalFree(text);
    return sid;
}

// The access list of the object behind `handle`, in SDDL.
std::string dacl_text(HANDLE handle) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       nullptr, nullptr, &descriptor);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
    if (rc != ERROR_SUCCESS) return {};
    wchar_t* text = nullptr;
    EXPECT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::string sddl = text ? platform::utf8_text(text) : std::string();
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return sddl;
}

TEST_F(PipeWindowsTest, LivesInThePipeNamespace) {
    EXPECT_EQ(pipe_path("Kova_Communicator"), R"(\\.\pipe\Kova_Communicator)");
    EXPECT_EQ(pipe_folder(), R"(\\.\pipe)");
}

// Wine does not enforce pipe access lists (a client of any account gets in),
// so the list is read back instead of trying a refused account.
TEST_F(PipeWindowsTest, OnlyTheUserSystemAdministratorsAndAppPackagesMayReadAndWrite) {
    PipeInstance pipe(name);
    PipeTestClient client(path);
    // FILE_GENERIC_READ | FILE_GENERIC_WRITE, and nothing for Everyone.
    const std::string rights = "0x12019f";
    EXPECT_EQ(dacl_text(client.handle()), "D:(A;;" + rights + ";;;" + user_sid() + ")(A;;" + rights +
                                              ";;;SY)(A;;" + rights + ";;;BA)(A;;" + rights + ";;;AC)");
}

TEST_F(PipeWindowsTest, MessagesKeepTheirBoundsAndLongOnesArriveInPieces) {
    PipeInstance pipe(name);
    PipeTestClient client(path);
    pipe.connect();
    EXPECT_TRUE(pipe.is_connected());

    const std::string longer(PIPE_BUFFER_SIZE + 4464, 'x');
    // More than the pipe's buffer: the write waits for the reads.
    auto sending = std::async(std::launch::async, [&] {
        client.send("");
        client.send("-enable");
        client.send(longer);
        client.send("-reset");
    });

    EXPECT_EQ(pipe.read(), "");
    EXPECT_EQ(pipe.read(), "-enable");
    // The first read ends with ERROR_MORE_DATA; the next one goes on.
    EXPECT_EQ(pipe.read(), longer.substr(0, PIPE_BUFFER_SIZE));
    EXPECT_EQ(pipe.read(), longer.substr(PIPE_BUFFER_SIZE));
    EXPECT_EQ(pipe.read(), "-reset");
    ASSERT_EQ(sending.wait_for(BOUND), std::future_status::ready);
    sending.get();

    // An empty message is not the end; the end (ERROR_BROKEN_PIPE) is.
    client.close();
    EXPECT_THROW(pipe.read(), PipeClosedError);
}

TEST_F(PipeWindowsTest, WriteSendsOneMessageAndAClientThatLeftIsReported) {
    PipeInstance pipe(name);
    PipeTestClient client(path);
    pipe.connect();
    pipe.write("NA");
    EXPECT_EQ(client.receive(), std::optional<std::string>("NA"));

    client.close();
    // The already connected client is gone: the connect step says so.
    EXPECT_THROW(pipe.connect(), PipeClosedError);
    EXPECT_THROW(pipe.write("NA"), PipeClosedError);
}

TEST_F(PipeWindowsTest, ClientThatCameAndLeftBeforeTheConnectStepIsReported) {
    PipeInstance pipe(name);
    PipeTestClient(path).close();
    EXPECT_THROW(pipe.connect(), PipeClosedError);
}

TEST_F(PipeWindowsTest, OneInstancePerNameUntilItIsClosed) {
    auto first = std::make_unique<PipeInstance>(name);
    EXPECT_THROW(PipeInstance{name}, PipeError);
    // A different name is a different pipe.
    EXPECT_NO_THROW(PipeInstance{name + "_other"});

    first.reset();
    EXPECT_EQ(PipeTestClient::try_connect(path), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_NO_THROW(PipeInstance{name});
}

// A pipe of the name that another program made with room for more
// instances: a new instance would join it, and that program would answer
// the power manager. The name is in use instead, and free again once that
// program's pipe is gone.
TEST_F(PipeWindowsTest, APipeOfTheNameThatAnotherProgramMadeIsInUse) {
    const std::wstring wide_path = platform::wide_text(path);
    for (const DWORD limit : {DWORD{PIPE_UNLIMITED_INSTANCES}, DWORD{2}}) {
        SCOPED_TRACE(limit);
        const HANDLE squatter = ::CreateNamedPipeW(wide_path.c_str(), PIPE_ACCESS_DUPLEX,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, limit,
                                                   static_cast<DWORD>(PIPE_BUFFER_SIZE),
                                                   static_cast<DWORD>(PIPE_BUFFER_SIZE), 0, nullptr);
        ASSERT_NE(squatter, INVALID_HANDLE_VALUE) << ::GetLastError();
        try {
            PipeInstance joined(name);
            ADD_FAILURE() << "an instance joined the other program's pipe";
        } catch (const PipeError& failure) {
            EXPECT_NE(std::string(failure.what()).find("is in use by another instance"), std::string::npos)
                << failure.what();
        }
        ::CloseHandle(squatter);
    }
    EXPECT_NO_THROW(PipeInstance{name});
}

TEST_F(PipeWindowsTest, CancelReleasesAWaitingConnectForGood) {
    PipeCanceller canceller;
    PipeInstance pipe(name, &canceller);
    std::promise<void> entered;
    auto waiting = std::async(std::launch::async, [&] {
        entered.set_value();
        pipe.connect();
    });
    entered.get_future().wait();
    canceller.cancel();
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    EXPECT_THROW(waiting.get(), PipeCancelledError);
    EXPECT_TRUE(canceller.cancelled());

    // Later calls end at once, even with a client waiting.
    PipeTestClient client(path);
    EXPECT_THROW(pipe.connect(), PipeCancelledError);
}

TEST_F(PipeWindowsTest, CancelReleasesAWaitingRead) {
    PipeCanceller canceller;
    PipeInstance pipe(name, &canceller);
    PipeTestClient client(path);
    pipe.connect();
    std::promise<void> entered;
    auto waiting = std::async(std::launch::async, [&] {
        entered.set_value();
        return pipe.read();
    });
    entered.get_future().wait();
    canceller.cancel();
    ASSERT_EQ(waiting.wait_for(BOUND), std::future_status::ready);
    EXPECT_THROW(waiting.get(), PipeCancelledError);
    EXPECT_THROW(pipe.write("NA"), PipeCancelledError);
}

// The system takes the pipes back with the process; none is made after.
TEST_F(PipeWindowsTest, NoNewInstanceOnceTheProcessIsEnding) {
    auto open = std::make_unique<PipeInstance>(name);
    release_pipes_at_process_end();
    EXPECT_THROW(PipeInstance{name + "_later"}, PipeError);
    open.reset();
    EXPECT_EQ(PipeTestClient::try_connect(path), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace kova

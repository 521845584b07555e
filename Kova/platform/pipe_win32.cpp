// The pipe on Windows: \\.\pipe\NAME, one message-mode instance with
// blocking calls (PIPE_ACCESS_DUPLEX, no overlapped I/O), 64 KiB buffers,
// no client from another machine.
//
// Every instance is made with FILE_FLAG_FIRST_PIPE_INSTANCE, so it never
// joins a pipe of the same name that another program made with more
// instances. Wine ignores that flag; there an instance that joined a foreign
// pipe shows that pipe's instance limit and more than one instance, so each
// new instance is checked for a limit of 1 and 1 instance, and closed as a
// name in use otherwise.
//
// Its access list allows read and write (nothing more) to the user that
// runs the program, SYSTEM, the Administrators and ALL APPLICATION PACKAGES;
// everyone else is refused by the system when opening, so the connect
// step's on_refused is never called. The handle is not inheritable.
//
// The system keeps message bounds: a read of a longer message ends with
// ERROR_MORE_DATA and the next read goes on with the same message; a client
// that has left shows as ERROR_BROKEN_PIPE or ERROR_NO_DATA.
//
// The handle is made once and kept: between two clients DisconnectNamedPipe
// ends the connection and ConnectNamedPipe waits for the next client on the
// same handle, so the name is never free for another program while the
// instance lives. An instance whose client still holds its end outlives
// CloseHandle and keeps the name taken, so closing disconnects first. A
// disconnect drops what the client has not read yet: after a write,
// FlushFileBuffers waits for the client to take it, at most
// CLOSE_FLUSH_LIMIT.
//
// A call blocked in ConnectNamedPipe, ReadFile, WriteFile or the flush is
// released by the canceller with CancelSynchronousIo on the waiting thread,
// and so is a read or a flush whose time is up, by a watch thread; the open
// mode stays synchronous.

#include "platform/pipe.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/handle_win32.h"
#include "platform/wide_text_win32.h"

namespace kova {

namespace {

constexpr DWORD PIPE_RIGHTS = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
constexpr const char* PIPE_NAMESPACE = R"(\\.\pipe)";
// How long closing waits for the client to read the last reply; the sender
// has already waited before it closes, so a client that reads takes far less.
constexpr std::chrono::seconds CLOSE_FLUSH_LIMIT{5};

std::string error_text(const std::string& what, DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = what + ": error " + std::to_string(error);
    if (length > 0 && text != nullptr) {
        std::wstring wide(text, length);
        while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
        message += " (" + platform::utf8_text(wide) + ")";
    }
    if (text != nullptr) ::LocalFree(text);
    return message;
}

[[noreturn]] void throw_system(const std::string& what, DWORD error = ::GetLastError()) {
    throw PipeError(error_text(what, error));
}

bool is_client_gone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

using platform::Handle;

// A SID made from its string form, freed with LocalFree.
class StringSid {
public:
    explicit StringSid(const wchar_t* text) {
        if (!::ConvertStringSidToSidW(text, &sid_)) throw_system("cannot make the pipe's access list");
    }
    ~StringSid() { ::LocalFree(sid_); }
    StringSid(const StringSid&) = delete;
    StringSid& operator=(const StringSid&) = delete;
    PSID get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

// The SID of the user this process runs as, from its token.
std::vector<unsigned char> token_user() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) throw_system("cannot read the process token");
    Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        throw_system("cannot read the process user");
    }
    return buffer;
}

// The descriptor of the pipe: a DACL of four access-allowed entries, no
// owner, group or SACL of its own.
class PipeSecurity {
public:
    PipeSecurity()
        : user_(token_user()), system_(L"S-1-5-18"), administrators_(L"S-1-5-32-544"), packages_(L"S-1-15-2-1") {
        const PSID sids[] = {reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid, system_.get(),
                             administrators_.get(), packages_.get()};
        DWORD size = sizeof(ACL);
        for (PSID sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
        acl_.resize((size + sizeof(DWORD) - 1) & ~(sizeof(DWORD) - 1));
        PACL acl = reinterpret_cast<PACL>(acl_.data());
        if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION)) throw_system("cannot make the pipe's access list");
        for (PSID sid : sids) {
            if (!::AddAccessAllowedAce(acl, ACL_REVISION, PIPE_RIGHTS, sid)) {
                throw_system("cannot make the pipe's access list");
            }
        }
        if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
            throw_system("cannot make the pipe's security descriptor");
        }
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    PipeSecurity(const PipeSecurity&) = delete;
    PipeSecurity& operator=(const PipeSecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<unsigned char> user_;
    StringSid system_;
    StringSid administrators_;
    StringSid packages_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// A thread that waits in a blocking pipe call. cancel() cancels its I/O
// until it has left the call: the call may not have begun yet when the
// first cancel comes.
struct BlockedCall {
    HANDLE thread = nullptr;
};

}  // namespace

namespace {

// Cancels the blocking pipe call of the thread that made it once `deadline`
// has passed, until the watch ends: the call may not have begun yet when
// the time is up.
class DeadlineWatch {
public:
    explicit DeadlineWatch(std::chrono::steady_clock::time_point deadline) {
        HANDLE raw = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &raw,
                               THREAD_TERMINATE, FALSE, 0)) {
            throw_system("cannot prepare a pipe wait");
        }
        thread_.reset(raw);
        try {
            watch_ = std::thread([this, deadline] {
                std::unique_lock<std::mutex> hold(mutex_);
                if (finished_.wait_until(hold, deadline, [this] { return done_; })) return;
                fired_ = true;
                while (!done_) {
                    ::CancelSynchronousIo(thread_.get());
                    finished_.wait_for(hold, std::chrono::milliseconds(10));
                }
            });
        } catch (const std::system_error& failure) {
            throw PipeError(std::string("cannot prepare a pipe wait: ") + failure.what());
        }
    }
    ~DeadlineWatch() { (void)finish(); }
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    // Ends the watch; true when the time was up before.
    bool finish() noexcept {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        finished_.notify_all();
        if (watch_.joinable()) watch_.join();
        return fired_;
    }

private:
    platform::Handle thread_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool fired_ = false;
    std::thread watch_;
};

}  // namespace

struct PipeCanceller::Impl {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable left;
    std::list<BlockedCall> blocked;
};

PipeCanceller::PipeCanceller() : impl_(std::make_unique<Impl>()) {}

PipeCanceller::~PipeCanceller() = default;

void PipeCanceller::cancel() noexcept {
    impl_->cancelled.store(true);
    std::unique_lock<std::mutex> hold(impl_->mutex);
    // A call registered before the flag was set may still be on its way in;
    // it is cancelled again until it has left.
    while (!impl_->blocked.empty()) {
        for (const BlockedCall& call : impl_->blocked) ::CancelSynchronousIo(call.thread);
        impl_->left.wait_for(hold, std::chrono::milliseconds(10));
    }
}

bool PipeCanceller::cancelled() const noexcept { return impl_->cancelled.load(); }

// ---------------------------------------------------------------------------

std::string pipe_folder() { return PIPE_NAMESPACE; }

std::string pipe_path(const std::string& name) { return pipe_folder() + "\\" + name; }

namespace {
std::atomic<bool> process_ending{false};
}  // namespace

// The system drops every pipe of a process with its last handle, at the
// process's end too: nothing is left to remove.
void release_pipes_at_process_end() noexcept { process_ending.store(true); }

// ---------------------------------------------------------------------------

struct PipeInstance::Impl {
    const PipeCanceller* canceller = nullptr;
    Handle pipe;
    bool connected = false;
    bool written = false;

    void throw_if_cancelled() const {
        if (canceller && canceller->cancelled()) throw PipeCancelledError("pipe wait cancelled");
    }

    void require_client() const {
        if (!connected) throw PipeError("no client is connected to the pipe");
    }

    // Runs one blocking call so that the canceller can release it. Throws
    // PipeCancelledError when the canceller fired before or during the call.
    template <class Call>
    BOOL blocking(Call call) {
        if (canceller == nullptr) return call();
        throw_if_cancelled();
        PipeCanceller::Impl& cancelling = *canceller->impl_;
        HANDLE thread = nullptr;
        if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread,
                               THREAD_TERMINATE, FALSE, 0)) {
            throw_system("cannot prepare a pipe wait");
        }
        Handle owned(thread);
        std::list<BlockedCall>::iterator entry;
        {
            std::lock_guard<std::mutex> hold(cancelling.mutex);
            entry = cancelling.blocked.insert(cancelling.blocked.end(), BlockedCall{thread});
        }
        // Checked after registering: a cancel that came first is seen here,
        // one that comes later finds the entry.
        const bool skipped = canceller->cancelled();
        const BOOL ok = skipped ? FALSE : call();
        const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        {
            std::lock_guard<std::mutex> hold(cancelling.mutex);
            cancelling.blocked.erase(entry);
        }
        cancelling.left.notify_all();
        if (skipped || (!ok && error == ERROR_OPERATION_ABORTED && canceller->cancelled())) {
            throw PipeCancelledError("pipe wait cancelled");
        }
        ::SetLastError(error);
        return ok;
    }

    // Waits until the client has read what was written, at most `limit`: a
    // client that never reads would hold FlushFileBuffers for good.
    void flush_within(std::chrono::milliseconds limit) noexcept {
        try {
            DeadlineWatch watch(std::chrono::steady_clock::now() + limit);
            (void)blocking([&] { return ::FlushFileBuffers(pipe.get()); });
        } catch (const std::exception&) {
            // Cancelled for the end of the program, or no watch to be had:
            // go on at once.
        }
    }

    // Ends the current client's connection; the handle stays, ready for
    // ConnectNamedPipe.
    void disconnect() {
        if (!connected) return;
        if (written) flush_within(CLOSE_FLUSH_LIMIT);
        connected = false;
        written = false;
        if (!::DisconnectNamedPipe(pipe.get())) throw_system("cannot disconnect the pipe client");
    }

    // Ends the instance for good, so that the name is free for a new one
    // even while the client still holds its end.
    void close() noexcept {
        if (!pipe.valid()) return;
        if (written) flush_within(CLOSE_FLUSH_LIMIT);
        ::DisconnectNamedPipe(pipe.get());
        pipe.reset();
    }
};

namespace {

// Whether `pipe` is the one instance of a pipe that allows one instance, as
// Kova makes it, rather than an instance that joined someone else's pipe.
bool is_sole_instance(HANDLE pipe) {
    DWORD max_instances = 0;
    DWORD instances = 0;
    return ::GetNamedPipeInfo(pipe, nullptr, nullptr, nullptr, &max_instances) && max_instances == 1 &&
           ::GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) && instances == 1;
}

}  // namespace

PipeInstance::PipeInstance(const std::string& name, const PipeCanceller* canceller)
    : impl_(std::make_unique<Impl>()) {
    if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
        throw PipeError("invalid pipe name '" + name + "'");
    }
    if (process_ending.load()) throw PipeError("the process is ending: no new pipe '" + name + "'");
    Impl& self = *impl_;
    self.canceller = canceller;

    std::wstring full_name;
    try {
        full_name = platform::wide_text(pipe_path(name));
    } catch (const std::system_error&) {
        throw PipeError("invalid pipe name '" + name + "'");
    }
    PipeSecurity security;
    self.pipe.reset(::CreateNamedPipeW(full_name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                       1, static_cast<DWORD>(PIPE_BUFFER_SIZE), static_cast<DWORD>(PIPE_BUFFER_SIZE), 0,
                                       security.attributes()));
    if (!self.pipe.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_PIPE_BUSY || error == ERROR_ACCESS_DENIED) {
            throw PipeError(error_text("pipe '" + name + "' is in use by another instance", error));
        }
        throw_system("cannot make pipe '" + name + "'", error);
    }
    if (!is_sole_instance(self.pipe.get())) {
        self.pipe.reset();
        throw PipeError("pipe '" + name + "' is in use by another instance: another program made it");
    }
}

PipeInstance::~PipeInstance() { impl_->close(); }

bool PipeInstance::is_connected() const noexcept { return impl_->connected; }

void PipeInstance::connect(const std::function<void(unsigned long uid)>& /*on_refused*/) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    const BOOL ok = self.blocking([&] { return ::ConnectNamedPipe(self.pipe.get(), nullptr); });
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok || error == ERROR_PIPE_CONNECTED) {
        self.connected = true;
        return;
    }
    // ERROR_NO_DATA: a client came and has left again. Its connection is
    // held until disconnect(), which the next ConnectNamedPipe needs.
    if (is_client_gone(error)) {
        self.connected = true;
        throw PipeClosedError(error_text("the client has closed the pipe", error));
    }
    throw_system("cannot wait for a pipe client", error);
}

void PipeInstance::disconnect() {
    Impl& self = *impl_;
    if (!self.pipe.valid()) throw PipeError("the pipe is closed");
    self.disconnect();
}

std::string PipeInstance::read(std::optional<std::chrono::steady_clock::time_point> deadline) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    self.require_client();
    std::string message(PIPE_BUFFER_SIZE, '\0');
    DWORD got = 0;
    const auto read_message = [&] {
        return ::ReadFile(self.pipe.get(), message.data(), static_cast<DWORD>(message.size()), &got, nullptr);
    };
    BOOL ok = FALSE;
    DWORD error = ERROR_SUCCESS;
    if (deadline) {
        DeadlineWatch watch(*deadline);
        ok = self.blocking(read_message);
        error = ok ? ERROR_SUCCESS : ::GetLastError();
        // A message that came as the time ran out still counts.
        if (watch.finish() && !ok && error == ERROR_OPERATION_ABORTED) {
            throw PipeTimeoutError("the client sent nothing in time");
        }
    } else {
        ok = self.blocking(read_message);
        error = ok ? ERROR_SUCCESS : ::GetLastError();
    }
    // ERROR_MORE_DATA: the first part of a longer message; the next read
    // goes on with it.
    if (ok || error == ERROR_MORE_DATA) {
        message.resize(got);
        return message;
    }
    if (is_client_gone(error)) throw PipeClosedError(error_text("the client has closed the pipe", error));
    throw_system("pipe read failed", error);
}

void PipeInstance::write(std::string_view message) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    self.require_client();
    if (message.size() > std::numeric_limits<DWORD>::max()) throw PipeError("pipe message too long");
    DWORD written = 0;
    const BOOL ok = self.blocking([&] {
        return ::WriteFile(self.pipe.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
    });
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok) self.written = true;
    if (ok && written == message.size()) return;
    if (ok) throw PipeError("pipe write was cut short");
    if (is_client_gone(error)) throw PipeClosedError(error_text("the client has closed the pipe", error));
    throw_system("pipe write failed", error);
}

}  // namespace kova

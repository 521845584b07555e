// The pipe stand-in: an AF_UNIX SOCK_SEQPACKET socket keeps message bounds
// like a message-mode pipe. A lock file beside the socket makes the name
// single-instance across processes.
//
// A pipe named NAME is the socket NAME in the pipe folder: KOVA_PIPE_DIR when
// set, else XDG_RUNTIME_DIR, else /tmp/Kova-<uid> (made 0700 when missing).
// The folder must belong to the user and must not be writable by group or
// others. The socket file is owner-only, and the server lets in only
// clients of the same user or of root (SO_PEERCRED); others go to the
// connect step's on_refused. A socket file left behind by a crashed run is
// removed. Disconnecting or closing drops the client's unread messages
// first: closing with unread data would reset the connection and lose the
// reply. SIGPIPE is never raised (MSG_NOSIGNAL) and every descriptor is
// close-on-exec.
//
// One listening socket serves the instance's whole life: closing it would
// reset every client waiting in its backlog, also one whose request has been
// sent. Clients that connect while another is served wait there in their
// order, with what they sent, and connect() takes them one at a time; when
// the backlog is full, a blocking connect waits for room, as a client waits
// for a busy pipe. The socket is bound beside the name and renamed over it,
// so a stale socket file is replaced in one step. Should the name stop
// referring to it (the file removed or replaced), disconnect puts a new
// listener there the same way; the clients of the old one are taken first.
// The lock stays held throughout, so the instance keeps its name.
//
// A system pipe vanishes with its last handle; here both files are removed
// when their instance closes, or by release_pipes_at_process_end when the
// process ends without closing it. Each is removed only while its name
// still refers to the file this instance made, so another instance's files
// stay. The lock file is removed while it is still locked; whoever locks a
// file must then find it still at the name, or try again with the one there.

#include "platform/pipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kova {

namespace {

std::string system_error_text(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

[[noreturn]] void throw_system(const std::string& what, int error = errno) {
    throw PipeError(system_error_text(what, error));
}

// Closes a descriptor once, on destruction or reset.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A folder fit to hold an owner-only socket: a directory of this user that
// neither group nor others may write to.
void check_folder(const std::string& folder, bool follow_links) {
    struct stat info {};
    const int rc = follow_links ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
    if (rc != 0) throw_system("cannot use pipe folder '" + folder + "'");
    if (!S_ISDIR(info.st_mode)) throw PipeError("pipe folder '" + folder + "' is not a directory");
    if (info.st_uid != ::geteuid()) {
        throw PipeError("pipe folder '" + folder + "' belongs to another user");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw PipeError("pipe folder '" + folder + "' is writable by other users");
    }
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Closes descriptors a peer may have passed along with a message: the pipe
// takes bytes only.
void drop_passed_descriptors(msghdr& header) {
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t bytes = part->cmsg_len - CMSG_LEN(0);
        const std::size_t count = bytes / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
            if (fd >= 0) ::close(fd);
        }
    }
}

// Which file a name referred to when this process made it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

bool names_file(const std::string& path, const FileIdentity& file) noexcept {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode;
}

// A file that an instance of this process made (or took over, for a lock
// file left behind).
struct MadeFile {
    std::string path;
    FileIdentity identity;

    bool operator==(const MadeFile& other) const noexcept {
        return path == other.path && identity.device == other.identity.device &&
               identity.inode == other.identity.inode;
    }

    // Only while the name still refers to it: another instance's file stays.
    void remove() const noexcept {
        if (names_file(path, identity)) ::unlink(path.c_str());
    }
};

// The files of all open instances, for an end of the process that runs no
// destructors. Instances make and remove their files under `mutex`, so the
// list always matches what exists. Never destroyed: an instance may be
// closed late in the end of the process.
struct MadeFiles {
    std::mutex mutex;
    std::vector<MadeFile> files;

    void remove_and_forget(const MadeFile& file) noexcept {
        file.remove();
        std::erase(files, file);
    }
};

MadeFiles& made_files() {
    static MadeFiles* files = new MadeFiles;
    return *files;
}

}  // namespace

void release_pipes_at_process_end() noexcept {
    MadeFiles& made = made_files();
    // Kept locked: the process is ending, and no instance may make new files.
    made.mutex.lock();
    for (const MadeFile& file : made.files) file.remove();
    made.files.clear();
}

// ---------------------------------------------------------------------------

struct PipeCanceller::Impl {
    Descriptor event;
    std::atomic<bool> cancelled{false};
};

PipeCanceller::PipeCanceller() : impl_(std::make_unique<Impl>()) {
    impl_->event.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl_->event.valid()) throw_system("cannot make the pipe canceller");
}

PipeCanceller::~PipeCanceller() = default;

void PipeCanceller::cancel() noexcept {
    impl_->cancelled.store(true);
    // Never read back: the event stays readable, so later waits end too.
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(impl_->event.get(), &one, sizeof(one));
    } while (written < 0 && errno == EINTR);
}

bool PipeCanceller::cancelled() const noexcept { return impl_->cancelled.load(); }

// ---------------------------------------------------------------------------

std::string pipe_folder() {
    std::string folder = env_text("KOVA_PIPE_DIR");
    if (!folder.empty()) {
        check_folder(folder, true);
        return folder;
    }
    folder = env_text("XDG_RUNTIME_DIR");
    if (!folder.empty()) {
        check_folder(folder, true);
        return folder;
    }
    folder = "/tmp/Kova-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw_system("cannot make pipe folder '" + folder + "'");
    }
    // Under a shared /tmp the name may have been taken by someone else.
    check_folder(folder, false);
    return folder;
}

std::string pipe_path(const std::string& name) { return pipe_folder() + "/" + name; }

// ---------------------------------------------------------------------------

namespace {

// How many clients may wait for their turn with their connection made;
// further ones wait in their connect call.
constexpr int WAITING_CLIENTS = 16;

}  // namespace

struct PipeInstance::Impl {
    const PipeCanceller* canceller = nullptr;
    std::string path;
    Descriptor lock;
    Descriptor listener;
    // A listener whose name was taken away, non-blocking: the clients that
    // came through it are taken before those of `listener`.
    Descriptor draining;
    Descriptor client;
    // The lock file and the socket file, once made; removed on destruction.
    std::vector<MadeFile> made_here;
    // The socket file of the current listener.
    std::optional<MadeFile> socket_file;
    // The unread rest of a message longer than PIPE_BUFFER_SIZE.
    std::string pending;
    std::size_t pending_offset = 0;

    ~Impl() {
        discard_unread();
        client.reset();
        draining.reset();
        listener.reset();
        {
            // Both go while the lock is still held.
            MadeFiles& made = made_files();
            std::lock_guard<std::mutex> hold(made.mutex);
            // The socket first: the name stays taken until the lock file goes.
            for (auto file = made_here.rbegin(); file != made_here.rend(); ++file) made.remove_and_forget(*file);
        }
        lock.reset();
    }

    // Makes `file` one of the files removed with this instance.
    void note_made(MadeFiles& made, MadeFile file) {
        made.files.push_back(file);
        made_here.push_back(std::move(file));
    }

    std::string lock_path() const { return path + ".lock"; }

    // Takes the lock file of the name, made here when missing. The caller
    // holds the lock of `made`.
    void take_lock(MadeFiles& made, const std::string& name) {
        const std::string lock_file = lock_path();
        // The holder before us may remove the file between our open and our
        // lock; a file that left the name is no lock, so start again.
        constexpr int MOST_ATTEMPTS = 100;
        for (int attempt = 0; attempt < MOST_ATTEMPTS; ++attempt) {
            lock.reset(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!lock.valid()) throw_system("cannot open pipe lock '" + lock_file + "'");
            // flock belongs to the open file, so a second instance in this
            // process is refused just like one in another process.
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                lock.reset();
                if (error == EWOULDBLOCK) throw PipeError("pipe '" + name + "' is in use by another instance");
                throw_system("cannot lock pipe '" + name + "'", error);
            }
            struct stat held {};
            if (::fstat(lock.get(), &held) != 0) throw_system("cannot check pipe lock '" + lock_file + "'");
            const FileIdentity identity{held.st_dev, held.st_ino};
            if (names_file(lock_file, identity)) {
                note_made(made, {lock_file, identity});
                return;
            }
            lock.reset();
        }
        throw PipeError("pipe lock '" + lock_file + "' keeps changing");
    }

    // Closing with unread messages would reset the connection, and the
    // client could lose a reply it has not read yet: the requests that are
    // never read are dropped first.
    void discard_unread() noexcept {
        if (!client.valid()) return;
        constexpr int MOST_MESSAGES = 1024;
        for (int i = 0; i < MOST_MESSAGES; ++i) {
            char byte = 0;
            iovec data_vec{&byte, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            msghdr header{};
            header.msg_iov = &data_vec;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof(control);
            const ssize_t got = ::recvmsg(client.get(), &header, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return;
            drop_passed_descriptors(header);
            if (got == 0 && header.msg_controllen == 0) return;  // the client's end
        }
    }

    void throw_if_cancelled() const {
        if (canceller && canceller->cancelled()) throw PipeCancelledError("pipe wait cancelled");
    }

    // Waits until `fd` reports one of `events`, or the canceller fires, or
    // the deadline passes (PipeTimeoutError).
    void wait_for(int fd, short events,
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) const {
        for (;;) {
            throw_if_cancelled();
            pollfd watch[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
            nfds_t count = 1;
            if (canceller) {
                watch[1].fd = canceller->impl_->event.get();
                count = 2;
            }
            int timeout = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                                               std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    // Whatever has come already still counts.
                    timeout = 0;
                } else {
                    timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 60000));
                }
            }
            const int ready = ::poll(watch, count, timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                throw_system("pipe wait failed");
            }
            throw_if_cancelled();
            if (watch[0].revents != 0) return;
            if (deadline && std::chrono::steady_clock::now() >= *deadline) {
                throw PipeTimeoutError("the client sent nothing in time");
            }
        }
    }

    void require_client() const {
        if (!client.valid()) throw PipeError("no client is connected to the pipe");
    }

    std::string next_path() const { return path + ".next"; }

    bool name_refers_to_listener() const noexcept { return socket_file && names_file(path, socket_file->identity); }

    // Makes a new listening socket and puts it at the name in one step, in
    // place of whatever socket file was there (one left behind by a crashed
    // run, or one that took this instance's place). The caller holds the
    // lock of `made`.
    void listen_anew(MadeFiles& made) {
        const std::string next = next_path();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (next.size() >= sizeof(address.sun_path)) throw PipeError("pipe path '" + next + "' is too long");
        std::memcpy(address.sun_path, next.c_str(), next.size() + 1);

        // Only an instance that holds the lock binds there: a socket file
        // at that name was left behind by a crashed run.
        struct stat existing {};
        if (::lstat(next.c_str(), &existing) == 0) {
            if (!S_ISSOCK(existing.st_mode)) throw PipeError("'" + next + "' exists and is not a pipe");
            if (::unlink(next.c_str()) != 0) throw_system("cannot remove stale pipe '" + next + "'");
        } else if (errno != ENOENT) {
            throw_system("cannot check pipe '" + next + "'");
        }

        Descriptor fresh(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (!fresh.valid()) throw_system("cannot make pipe socket");
        const int on = 1;
        if (::setsockopt(fresh.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
            throw_system("cannot set up pipe socket");
        }
        if (::bind(fresh.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            throw_system("cannot bind pipe '" + next + "'");
        }
        struct stat bound {};
        if (::lstat(next.c_str(), &bound) != 0) throw_system("cannot check pipe '" + next + "'");
        const FileIdentity identity{bound.st_dev, bound.st_ino};
        note_made(made, {next, identity});
        // Not listening yet, so nobody gets in before the mode is tight.
        if (::chmod(next.c_str(), 0600) != 0) throw_system("cannot protect pipe '" + next + "'");
        if (::listen(fresh.get(), WAITING_CLIENTS) != 0) throw_system("cannot listen on pipe '" + next + "'");
        if (::rename(next.c_str(), path.c_str()) != 0) throw_system("cannot put pipe '" + path + "' in place");

        // The new socket now has the name; the last listener's file, if any,
        // is no longer at it and is not this instance's to remove.
        if (socket_file) {
            std::erase(made.files, *socket_file);
            std::erase(made_here, *socket_file);
        }
        const MadeFile moved{next, identity};
        socket_file = MadeFile{path, identity};
        std::replace(made.files.begin(), made.files.end(), moved, *socket_file);
        std::replace(made_here.begin(), made_here.end(), moved, *socket_file);
        if (listener.valid()) {
            // Its waiting clients have connected and may have sent: they are
            // still served. Only an earlier such listener goes.
            const int flags = ::fcntl(listener.get(), F_GETFL);
            if (flags >= 0) ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK);
            draining.reset(listener.release());
        }
        listener.reset(fresh.release());
    }

    // The next waiting client of the old listener, or -1 when it has none
    // left; the old listener goes then.
    int take_drained_client() {
        while (draining.valid()) {
            const int peer = ::accept4(draining.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) return peer;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            draining.reset();
        }
        return -1;
    }
};

PipeInstance::PipeInstance(const std::string& name, const PipeCanceller* canceller)
    : impl_(std::make_unique<Impl>()) {
    if (name.empty() || name.find('/') != std::string::npos) {
        throw PipeError("invalid pipe name '" + name + "'");
    }
    Impl& self = *impl_;
    self.canceller = canceller;
    self.path = pipe_path(name);

    if (self.next_path().size() >= sizeof(sockaddr_un{}.sun_path)) {
        throw PipeError("pipe path '" + self.path + "' is too long");
    }

    // The files are made under the list's lock, so an end of the process
    // meanwhile finds each of them listed.
    MadeFiles& made = made_files();
    std::lock_guard<std::mutex> hold(made.mutex);
    self.take_lock(made, name);

    // A socket file there was left behind by a run that did not close its
    // instance; the new listener replaces it.
    struct stat existing {};
    if (::lstat(self.path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            throw PipeError("'" + self.path + "' exists and is not a pipe");
        }
    } else if (errno != ENOENT) {
        throw_system("cannot check pipe '" + self.path + "'");
    }
    self.listen_anew(made);
}

PipeInstance::~PipeInstance() = default;

bool PipeInstance::is_connected() const noexcept { return impl_->client.valid(); }

void PipeInstance::connect(const std::function<void(unsigned long uid)>& on_refused) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    if (self.client.valid()) {
        pollfd watch{self.client.get(), 0, 0};
        if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR)) != 0) {
            throw PipeClosedError("the client has closed the pipe");
        }
        return;
    }
    if (!self.listener.valid()) throw PipeError("the pipe no longer accepts clients");

    for (;;) {
        Descriptor peer(self.take_drained_client());
        if (!peer.valid()) {
            self.wait_for(self.listener.get(), POLLIN);
            peer.reset(::accept4(self.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        }
        if (!peer.valid()) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            throw_system("cannot accept a pipe client");
        }
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
            throw_system("cannot identify the pipe client");
        }
        if (credentials.uid != ::geteuid() && credentials.uid != 0) {
            peer.reset();
            if (on_refused) on_refused(static_cast<unsigned long>(credentials.uid));
            continue;
        }
        const int on = 1;
        if (::setsockopt(peer.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
            throw_system("cannot set up the pipe connection");
        }
        // One client at a time: later clients wait in the backlog.
        self.client.reset(peer.release());
        return;
    }
}

std::string PipeInstance::read(std::optional<std::chrono::steady_clock::time_point> deadline) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    self.require_client();

    if (self.pending_offset < self.pending.size()) {
        const std::size_t take = std::min(PIPE_BUFFER_SIZE, self.pending.size() - self.pending_offset);
        std::string piece = self.pending.substr(self.pending_offset, take);
        self.pending_offset += take;
        if (self.pending_offset == self.pending.size()) {
            self.pending.clear();
            self.pending_offset = 0;
        }
        return piece;
    }

    // With SO_PASSCRED every message, the empty one included, carries
    // credentials; the end of the connection carries none.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        self.wait_for(self.client.get(), POLLIN, deadline);

        char probe = 0;
        iovec probe_vec{&probe, 0};
        msghdr peek{};
        peek.msg_iov = &probe_vec;
        peek.msg_iovlen = 1;
        peek.msg_control = control;
        peek.msg_controllen = sizeof(control);
        const ssize_t length = ::recvmsg(self.client.get(), &peek,
                                         MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ECONNRESET) throw PipeClosedError("the client has closed the pipe");
            throw_system("pipe read failed");
        }
        drop_passed_descriptors(peek);
        if (length == 0 && peek.msg_controllen == 0) {
            throw PipeClosedError("the client has closed the pipe");
        }

        std::string message(static_cast<std::size_t>(length), '\0');
        iovec data_vec{message.data(), message.size()};
        msghdr take{};
        take.msg_iov = &data_vec;
        take.msg_iovlen = 1;
        take.msg_control = control;
        take.msg_controllen = sizeof(control);
        const ssize_t got = ::recvmsg(self.client.get(), &take, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ECONNRESET) throw PipeClosedError("the client has closed the pipe");
            throw_system("pipe read failed");
        }
        drop_passed_descriptors(take);
        message.resize(static_cast<std::size_t>(got));

        if (message.size() > PIPE_BUFFER_SIZE) {
            self.pending = message.substr(PIPE_BUFFER_SIZE);
            self.pending_offset = 0;
            message.resize(PIPE_BUFFER_SIZE);
        }
        return message;
    }
}

void PipeInstance::disconnect() {
    Impl& self = *impl_;
    if (self.client.valid()) {
        self.discard_unread();
        self.client.reset();
        self.pending.clear();
        self.pending_offset = 0;
    }
    if (self.listener.valid() && self.name_refers_to_listener()) return;
    MadeFiles& made = made_files();
    std::lock_guard<std::mutex> hold(made.mutex);
    self.listen_anew(made);
}

void PipeInstance::write(std::string_view message) {
    Impl& self = *impl_;
    self.throw_if_cancelled();
    self.require_client();
    for (;;) {
        self.wait_for(self.client.get(), POLLOUT);
        const ssize_t sent = ::send(self.client.get(), message.data(), message.size(),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) return;
        if (errno == EINTR || errno == EAGAIN) continue;
        if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) {
            throw PipeClosedError("the client has closed the pipe");
        }
        throw_system("pipe write failed");
    }
}

}  // namespace kova

#pragma once
// Server end of a local message pipe with a single instance per name. The
// instance is made once and serves one client after another: the name stays
// its own from construction to destruction, so no other program can take
// it between two clients.
//
// Only the user that runs the program and the system's privileged accounts
// may connect (and app packages, where the platform has them: the power
// manager may be one); no client from another machine gets in.
//
// Messages keep their bounds: one write is one message. A read returns at
// most PIPE_BUFFER_SIZE bytes; the rest of a longer message comes with the
// following reads. An empty message and a closed connection are told apart.
// Disconnecting or closing hands the client what was written to it (where
// the platform would drop unread data, it first waits a few seconds at most
// for the client to read it), then the client sees the end of the
// connection. A write to a
// client that has gone is an error of the write, never the end of the
// process, and nothing of the pipe is inherited by child processes.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kova {

inline constexpr std::size_t PIPE_BUFFER_SIZE = 65536;

// Any failure of a pipe operation.
class PipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client has closed its end: no further message will come, and nothing
// can be written to it.
class PipeClosedError : public PipeError {
public:
    using PipeError::PipeError;
};

// The client sent nothing before the deadline of a read.
class PipeTimeoutError : public PipeError {
public:
    using PipeError::PipeError;
};

// A blocking call was released by PipeCanceller::cancel.
class PipeCancelledError : public PipeError {
public:
    using PipeError::PipeError;
};

// Releases blocked pipe calls for good, typically at program end. One
// canceller serves every instance created with it; it must outlive them.
class PipeCanceller {
public:
    PipeCanceller();  // throws PipeError
    ~PipeCanceller();
    PipeCanceller(const PipeCanceller&) = delete;
    PipeCanceller& operator=(const PipeCanceller&) = delete;

    // From any thread. Every blocked call of the instances that use this
    // canceller fails with PipeCancelledError, and so does every later one.
    void cancel() noexcept;
    bool cancelled() const noexcept;

private:
    friend class PipeInstance;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the pipe names live, checked (and made where the platform keeps
// pipes in a folder of its own) before use. Throws PipeError when it is
// unsafe or missing.
std::string pipe_folder();

// The full name by which a client reaches the pipe `name`.
std::string pipe_path(const std::string& name);

// For an end of the process that runs no destructors (end_this_process):
// the pipes of this process vanish with it, as when every instance is
// closed. No instance can be made in this process afterwards. Any thread.
void release_pipes_at_process_end() noexcept;

// One instance of a named pipe. While it exists, no other instance of the
// same name can be created, by this process or another; nor is one made
// beside a pipe of that name that another program made: the name is in use.
// It serves its clients one at a time: connect, read and write, disconnect,
// and connect again for the next one. Closed on destruction; the name is
// free again at once, also while the client still holds its end, and leaves
// no trace; clients that still wait to be taken see their connection end;
// what another instance of the name made is never touched.
//
// An instance is used by one thread at a time; only the canceller may be
// used from another thread.
class PipeInstance {
public:
    // Creates the instance and starts listening. What a run that ended
    // without closing its instance left behind does not block the name.
    // Throws PipeError when the name is empty, holds a path separator, is
    // in use, or the instance cannot be made (also when pipe_folder() fails).
    explicit PipeInstance(const std::string& name, const PipeCanceller* canceller = nullptr);
    ~PipeInstance();
    PipeInstance(const PipeInstance&) = delete;
    PipeInstance& operator=(const PipeInstance&) = delete;

    // Waits until a client is connected; returns at once when one is
    // connected already (PipeClosedError when that client has hung up). Once
    // a client is in, further clients are not taken until disconnect() and
    // the next connect(): they find the pipe busy (a client that waits for
    // the pipe, as on busy it should, gets in then), or, where the platform
    // lets them connect meanwhile, wait in the order they came and are taken
    // one by one, what they sent kept for their reads. Where the platform
    // lets clients of other users reach the server, such a client is closed
    // at once and reported to `on_refused` with its user id, and the wait
    // goes on; where the pipe's access list turns them away before they
    // connect, `on_refused` is never called.
    void connect(const std::function<void(unsigned long uid)>& on_refused = {});

    // Reads the next message of the connected client, at most
    // PIPE_BUFFER_SIZE bytes (an empty message gives the empty text). Throws
    // PipeClosedError when the client has closed its end, and
    // PipeTimeoutError when `deadline` is given and passes before a message
    // has come (the connection stays as it is; disconnect to drop it).
    std::string read(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    // Writes `message` as one message to the connected client.
    void write(std::string_view message);

    // Ends the connection of the current client, if there is one (also one
    // that has hung up or failed), and listens for the next client on the
    // same name: it waits for the client to take what was written (bounded,
    // as for closing) and drops what it has not read. A client that has
    // come but has not been taken by connect() yet stays. The name is never
    // free meanwhile. Throws PipeError when the instance cannot listen
    // again; it is of no further use then.
    void disconnect();

    // Whether a client's connection is held, from connect() (also when it
    // reported that client gone) until disconnect().
    bool is_connected() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova

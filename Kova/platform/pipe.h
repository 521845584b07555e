#pragma once
// Server end of a local message pipe with a single instance per name.
//
// A pipe named NAME is a local message socket NAME in the pipe folder:
// KOVA_PIPE_DIR when set, else XDG_RUNTIME_DIR, else /tmp/Kova-<uid>
// (made 0700 when missing). The folder must belong to the user and must not
// be writable by group or others. The socket file is owner-only, and only
// clients of the same user or of root are let in.
//
// Messages keep their bounds: one write is one message. A read returns at
// most PIPE_BUFFER_SIZE bytes; the rest of a longer message comes with the
// following reads. An empty message and a closed connection are told apart.
// Closing drops the client's unread messages first, so that the client
// still reads what was written to it, then sees the end of the connection.
// Nothing here raises SIGPIPE, and no descriptor is inherited by children.

#include <cstddef>
#include <functional>
#include <memory>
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

// The folder that holds the pipes, checked (and made, for the default under
// /tmp) as described above. Throws PipeError when it is unsafe or missing.
std::string pipe_folder();

// Full path of the socket file of the pipe `name`.
std::string pipe_path(const std::string& name);

// For an end of the process that runs no destructors (end_this_process):
// the pipes of this process vanish with it, as when every instance is
// closed. No instance can be made in this process afterwards. Any thread.
void release_pipes_at_process_end() noexcept;

// One instance of a named pipe. While it exists, no other instance of the
// same name can be created, by this process or another. Closed on
// destruction; the name is free again afterwards and leaves no trace, and
// what another instance of the name made is never touched.
//
// An instance is used by one thread at a time; only the canceller may be
// used from another thread.
class PipeInstance {
public:
    // Creates the instance and starts listening. A socket file left behind by
    // a crashed run is removed. Throws PipeError when the name is in use, the
    // folder is unsafe or the socket cannot be made.
    explicit PipeInstance(const std::string& name, const PipeCanceller* canceller = nullptr);
    ~PipeInstance();
    PipeInstance(const PipeInstance&) = delete;
    PipeInstance& operator=(const PipeInstance&) = delete;

    // Waits until a client is connected; returns at once when one is
    // connected already (PipeClosedError when that client has hung up). A
    // client of another user is closed at once and reported to `on_refused`
    // with its user id; the wait then goes on. Once a client is in, further
    // clients find the pipe busy.
    void connect(const std::function<void(unsigned long uid)>& on_refused = {});

    // Reads the next message of the connected client, at most
    // PIPE_BUFFER_SIZE bytes (an empty message gives the empty text). Throws
    // PipeClosedError when the client has closed its end.
    std::string read();

    // Writes `message` as one message to the connected client.
    void write(std::string_view message);

    bool is_connected() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kova

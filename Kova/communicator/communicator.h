#pragma once
// The channel to the power manager: the one pipe instance that Kova serves,
// the receiver thread that turns the power manager's request into the
// status word, and the sender that writes the reply on the same connection.
//
// One listening cycle, driven by the service loop on the main thread:
//
//   com.create_pipe();            // the instance, listening
//   com.run("receiver");          // the receiver thread waits for a request
//   ... once a second: status = com.get_status();
//   "enable"  -> com.pipe_sender(table or "NA");  // replies, then disconnects
//                (true: a later client's other request is the status
//                word now, its connection held; the next pass acts on it)
//   other words -> com.stop("sender");             // disconnects, no reply
//   "N/A" and com.receiver_ended_without_request() -> re-arm (below)
//   then the next cycle: create_pipe(), run("receiver").
//
// The pipe instance is made by the first create_pipe() and kept until the
// channel ends, so that no other program can take the pipe's name between
// two clients: where a cycle closes the instance and makes a new one, the
// channel ends the client's connection and waits for the next client on
// the same instance, with the same log lines ("stop sender", "create pipe",
// "create pipe successfully"). A new instance is made only when the one
// held cannot listen again.
//
// A connected client must send its request within the request limit (10
// seconds), else it is dropped like a client that hung up. The receiver
// gives up after its retries (a client that hangs up or keeps silent costs
// one each). It then ends without a status word and leaves no one
// listening; receiver_ended_without_request() turns true, and the loop
// re-arms the channel with create_pipe() and run("receiver").
//
// Threads: the pipe instance belongs to the receiver thread from run() until
// it has set a status word other than "N/A" (or has ended), and to the main
// thread otherwise. get_status(), receiver_ended_without_request() and
// cancel() may be called at any time; every other operation is for the main
// thread. Pipe failures are retried at most 3 times in a row; only an
// instance that cannot be made even then raises an error to the caller.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "analyzer/weekday_map.h"
#include "logger/program_logger.h"
#include "platform/pipe.h"

namespace kova {

// The socket name of the power manager's pipe.
inline constexpr std::string_view PIPE_NAME = "Kova_Communicator";
inline constexpr std::string_view RECEIVER_THREAD_NAME = "Kova_Pemrow_Receiver";

// Status words. "N/A" means nothing new; it differs from the reply "NA".
inline constexpr std::string_view STATUS_NONE = "N/A";
inline constexpr std::string_view STATUS_ENABLE = "enable";
inline constexpr std::string_view STATUS_DISABLE = "disable";
inline constexpr std::string_view STATUS_RESET = "reset";
inline constexpr std::string_view STATUS_SANITY = "sanity";

struct CommunicatorSettings {
    std::string pipe_name = std::string(PIPE_NAME);
    // How long the sender waits after writing a reply before it disconnects.
    std::chrono::milliseconds reply_wait = std::chrono::seconds(1);
    // How long after connecting a client may take to send its request.
    std::chrono::milliseconds request_limit = std::chrono::seconds(10);
};

class Communicator {
public:
    static constexpr int TOTAL_RETRY = 3;

    // Borrows `logger`, which must outlive the channel. Creates no pipe
    // instance and starts no thread.
    explicit Communicator(Kova_Logger& logger, CommunicatorSettings settings = {});

    // Logs "thread join", releases a receiver that still waits (as cancel()
    // does) and waits for it to end.
    ~Communicator();

    Communicator(const Communicator&) = delete;
    Communicator& operator=(const Communicator&) = delete;

    // Makes the pipe instance when none is held; else ends the connection
    // of the held instance's client, if any, so that it listens for the next
    // one. An attempt that fails drops the instance; after 3 retries the
    // error of the last attempt is raised.
    void create_pipe();

    // "receiver": waits for the previous receiver thread to end, then starts
    // a new one. Any other species logs "invalid species" and does nothing.
    void run(std::string_view species);

    // "receiver" or "sender": logs "stop receiver" / "stop sender" and ends
    // the connection of the held instance's client; the instance stays (it
    // is dropped only when it cannot listen again). Any other species does
    // nothing.
    void stop(std::string_view species);

    // Stores one of the five status words; any other text is refused with
    // std::invalid_argument.
    void set_status(std::string_view status);

    // The status word, replaced by "N/A" in the same atomic step.
    std::string get_status();

    // Writes the reply to the client of the current instance: the weekly
    // table as JSON text, or `text` unchanged (in practice "NA"). Waits for
    // the receiver thread to end first. When the client has left, the reply
    // waits on the instance for a client that asks "-enable" (within the
    // request limit), at most 3 retries in a row. Returns false with the
    // client's connection ended. Returns true when a later client sent
    // another request instead: the reply is dropped, that request's word is
    // the status word and its client's connection is held, as after the
    // receiver. Raises only the error of create_pipe().
    bool pipe_sender(const IntervalTable& table);
    bool pipe_sender(std::string_view text);

    // True once the receiver started last has ended without delivering a
    // status word (retries spent, a pipe that could not be re-made, or
    // cancel()). False again after the next run("receiver").
    bool receiver_ended_without_request() const noexcept;

    // From any thread, for program end: a receiver (or sender) blocked on
    // the pipe is released and ends without retrying; the channel takes no
    // further clients afterwards.
    void cancel() noexcept;

    // Main thread only: whether an instance is held, and whether a receiver
    // thread was started and not yet joined.
    bool has_pipe() const noexcept;
    bool has_receiver_thread() const noexcept;

private:
    enum class StatusWord { none, enable, disable, reset, sanity };

    void pipe_receiver();
    void receive_cycle(bool& delivered);
    std::string_view read_request();
    void finish_receive_cycle();
    void send_cycle(const std::string& reply, bool from_later_client, bool& handed_back);
    void finish_send_cycle(bool handed_back);
    bool send_reply(const std::string& reply);
    void note_refused_client(unsigned long uid);

    Kova_Logger& _logger;
    CommunicatorSettings _settings;
    // Declared before the instance: it must outlive every instance.
    PipeCanceller _canceller;

    std::atomic<StatusWord> _status{StatusWord::none};
    std::unique_ptr<PipeInstance> _pipe;
    std::thread _communicate_thread;
    std::atomic<bool> _is_thread_continue{false};
    const int _total_retry = TOTAL_RETRY;
    // Retries left in the current run of failures. Belongs to the receiver
    // thread while it runs; run() and pipe_sender() join it before use.
    int _retry = TOTAL_RETRY;
    std::atomic<bool> _receiver_ended_without_request{false};
};

}  // namespace kova

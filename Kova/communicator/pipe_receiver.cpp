// The receiver thread: waits for the power manager, reads its requests and
// turns the first valid one into the status word.

#include <array>
#include <chrono>
#include <exception>
#include <iostream>
#include <string>

#include "communicator/client_text.h"
#include "communicator/communicator.h"
#include "platform/thread_name.h"

namespace kova {

namespace {

struct Request {
    std::string_view text;
    std::string_view line;
    std::string_view status;
};

// Compared exactly: case counts, nothing is trimmed.
constexpr std::array<Request, 4> REQUESTS = {{
    {"-enable", "Pemrow is sending request for an analysis", STATUS_ENABLE},
    {"-disable", "Pemrow is turning off Kova", STATUS_DISABLE},
    {"-reset", "Pemrow detects time zone changed, reset Kova starting day", STATUS_RESET},
    {"-sanity", "Pemrow is running sanity check", STATUS_SANITY},
}};

const Request* find_request(std::string_view text) {
    for (const Request& request : REQUESTS) {
        if (request.text == text) return &request;
    }
    return nullptr;
}

void require_ascii(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (c > 0x7F) throw std::runtime_error("request is not ASCII text");
    }
}

}  // namespace

void Communicator::pipe_receiver() {
    set_current_thread_name(std::string(RECEIVER_THREAD_NAME));
    bool delivered = false;
    // Nothing may leave a thread body: it would end the process.
    try {
        receive_cycle(delivered);
    } catch (const std::exception& failure) {
        std::cerr << std::string(RECEIVER_THREAD_NAME) + " ended: " + failure.what() + "\n" << std::flush;
    } catch (...) {
        std::cerr << std::string(RECEIVER_THREAD_NAME) + " ended: unknown error\n" << std::flush;
    }
    // Last step of the thread: the loop may re-arm the channel once it sees it.
    if (!delivered) _receiver_ended_without_request.store(true);
}

void Communicator::receive_cycle(bool& delivered) {
    _logger.info("Kova receiver is onilne");
    try {
        _logger.info("waiting for Pemrow sender");
        if (!_pipe) throw PipeError("no pipe instance");
        _pipe->connect([this](unsigned long uid) { note_refused_client(uid); });
        _logger.info("found Pemrow sender");
        const std::string_view status = read_request();
        if (status != STATUS_NONE) {
            set_status(status);
            // The connected instance now belongs to the main thread.
            delivered = true;
        }
    } catch (const PipeCancelledError&) {
        // Program end: leave without retrying.
    } catch (const std::exception&) {
        _logger.info("receiver pipe got error");
        if (_retry > 0) {
            --_retry;
            _logger.info("trying to re-create reciver #%s", _total_retry - _retry);
            try {
                stop("receiver");
                create_pipe();
                receive_cycle(delivered);
            } catch (...) {
                finish_receive_cycle();
                throw;
            }
        } else {
            _retry = _total_retry;
            _logger.info("retry failed");
        }
    }
    finish_receive_cycle();
}

std::string_view Communicator::read_request() {
    // A client that holds the only instance without asking keeps every
    // other client out: its request has a time limit, counted from the
    // connection, so that invalid messages cannot stretch it either.
    const auto deadline = std::chrono::steady_clock::now() + _settings.request_limit;
    while (_is_thread_continue.load()) {
        const std::string bytes = _pipe->read(deadline);
        require_ascii(bytes);
        // The client's bytes never reach the log raw: they could forge
        // records or flood it.
        const std::string shown = client_text_for_log(bytes);
        _logger.info("waiting for Pemrow request: %s", shown);
        if (const Request* request = find_request(bytes)) {
            _logger.info(request->line);
            return request->status;
        }
        _logger.info("Pemrow send invalid request: %s", shown);
        set_status(STATUS_NONE);
    }
    return STATUS_NONE;
}

void Communicator::finish_receive_cycle() {
    _logger.info("receiver is finished");
    _retry = _total_retry;
}

}  // namespace kova

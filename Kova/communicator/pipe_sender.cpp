// The reply sender: writes the answer to "-enable" on the connection the
// request came on, and ends that connection.

#include <thread>

#include "communicator/communicator.h"
#include "communicator/reply_json.h"

namespace kova {

void Communicator::pipe_sender(const IntervalTable& table) { send_reply(reply_json(table)); }

void Communicator::pipe_sender(std::string_view text) { send_reply(std::string(text)); }

void Communicator::send_reply(const std::string& reply) {
    // The receiver that took the request still writes its end lines and
    // resets the retry budget; both belong to it until it has ended.
    if (_communicate_thread.joinable()) _communicate_thread.join();
    send_cycle(reply);
}

void Communicator::send_cycle(const std::string& reply) {
    _logger.info("Kova sender is online");
    try {
        _logger.info("waiting for Pemrow receiver");
        if (!_pipe) throw PipeError("no pipe instance");
        // The client of the request is normally still connected; on a new
        // instance this waits for the next client.
        _pipe->connect([this](unsigned long uid) { note_refused_client(uid); });
        _logger.info("found Pemrow receiver");
        _logger.info("sending message to Pemrow: %s", reply);
        _pipe->write(reply);
        if (_settings.reply_wait.count() > 0) std::this_thread::sleep_for(_settings.reply_wait);
        _logger.info("sending message to Pemrow is finished");
    } catch (const PipeCancelledError&) {
        // Program end: the reply is dropped.
    } catch (const std::exception&) {
        _logger.info("sender pipe got error");
        if (_retry > 0) {
            --_retry;
            _logger.info("trying to re-create sender #%s", _total_retry - _retry);
            try {
                stop("sender");
                create_pipe();
                send_cycle(reply);
            } catch (...) {
                finish_send_cycle();
                throw;
            }
        } else {
            _retry = _total_retry;
            _logger.info("retry failed");
        }
    }
    finish_send_cycle();
}

void Communicator::finish_send_cycle() {
    _logger.info("sender is finished");
    _retry = _total_retry;
    stop("sender");
}

}  // namespace kova

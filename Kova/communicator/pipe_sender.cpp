// The reply sender: writes the answer to "-enable" on the connection the
// request came on, and ends that connection.

#include <thread>

#include "communicator/communicator.h"
#include "communicator/reply_json.h"

namespace kova {

bool Communicator::pipe_sender(const IntervalTable& table) { return send_reply(reply_json(table)); }

bool Communicator::pipe_sender(std::string_view text) { return send_reply(std::string(text)); }

bool Communicator::send_reply(const std::string& reply) {
    // The receiver that took the request still writes its end lines and
    // resets the retry budget; both belong to it until it has ended.
    if (_communicate_thread.joinable()) _communicate_thread.join();
    bool handed_back = false;
    send_cycle(reply, false, handed_back);
    return handed_back;
}

void Communicator::send_cycle(const std::string& reply, bool from_later_client, bool& handed_back) {
    _logger.info("Kova sender is online");
    try {
        _logger.info("waiting for Pemrow receiver");
        if (!_pipe) throw PipeError("no pipe instance");
        // The client of the request is normally still connected; on a new
        // instance this waits for the next client.
        _pipe->connect([this](unsigned long uid) { note_refused_client(uid); });
        _logger.info("found Pemrow receiver");
        // A later client has a request of its own: only its "-enable" is
        // answered with the reply; any other goes to the service loop, which
        // must not lose a "-reset" or "-disable" to an old answer.
        const std::string_view request = from_later_client ? read_request() : STATUS_ENABLE;
        if (request == STATUS_ENABLE) {
            _logger.info("sending message to Pemrow: %s", reply);
            _pipe->write(reply);
            if (_settings.reply_wait.count() > 0) std::this_thread::sleep_for(_settings.reply_wait);
            _logger.info("sending message to Pemrow is finished");
        } else if (request != STATUS_NONE) {
            _logger.info("Pemrow sent another request, pending reply dropped");
            set_status(request);
            // The client's connection now waits for the loop, as after the
            // receiver.
            handed_back = true;
        }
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
                send_cycle(reply, true, handed_back);
            } catch (...) {
                finish_send_cycle(handed_back);
                throw;
            }
        } else {
            _retry = _total_retry;
            _logger.info("retry failed");
        }
    }
    finish_send_cycle(handed_back);
}

void Communicator::finish_send_cycle(bool handed_back) {
    _logger.info("sender is finished");
    _retry = _total_retry;
    if (!handed_back) stop("sender");
}

}  // namespace kova

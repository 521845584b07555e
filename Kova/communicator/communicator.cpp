// The channel's pipe instance, receiver thread and status word.

#include "communicator/communicator.h"

#include <stdexcept>
#include <utility>

namespace kova {

Communicator::Communicator(Kova_Logger& logger, CommunicatorSettings settings)
    : _logger(logger), _settings(std::move(settings)) {}

Communicator::~Communicator() {
    _logger.info("thread join");
    // Nothing else would wake a receiver that waits for a client.
    cancel();
    if (_communicate_thread.joinable()) _communicate_thread.join();
}

void Communicator::create_pipe() {
    for (int attempt = 0;; ++attempt) {
        _logger.info("create pipe");
        try {
            // The instance made first is kept for the life of the channel:
            // were it closed and made anew, any program could take the name
            // in between. Only its client goes.
            if (_pipe) {
                _pipe->disconnect();
            } else {
                _pipe = std::make_unique<PipeInstance>(_settings.pipe_name, &_canceller);
            }
            _logger.info("create pipe successfully");
            return;
        } catch (const std::exception&) {
            _logger.info("create pipe failed");
            // An instance that cannot listen again is of no further use.
            _pipe.reset();
            if (attempt >= _total_retry) throw;
        }
    }
}

void Communicator::run(std::string_view species) {
    if (species != "receiver") {
        _logger.info("invalid species");
        return;
    }
    _logger.info("run receiver");
    // The previous receiver has delivered its word and only ends its cycle.
    if (_communicate_thread.joinable()) _communicate_thread.join();
    _is_thread_continue.store(true);
    _receiver_ended_without_request.store(false);
    _communicate_thread = std::thread([this] { pipe_receiver(); });
}

void Communicator::stop(std::string_view species) {
    if (species == "receiver") {
        _logger.info("stop receiver");
    } else if (species == "sender") {
        _logger.info("stop sender");
    } else {
        return;
    }
    if (!_pipe) return;
    try {
        // The client's connection ends; the instance stays, for the next one.
        _pipe->disconnect();
    } catch (const std::exception&) {
        // It cannot listen again: the next create_pipe() makes a new one.
        _pipe.reset();
    }
}

void Communicator::set_status(std::string_view status) {
    StatusWord word;
    if (status == STATUS_NONE) {
        word = StatusWord::none;
    } else if (status == STATUS_ENABLE) {
        word = StatusWord::enable;
    } else if (status == STATUS_DISABLE) {
        word = StatusWord::disable;
    } else if (status == STATUS_RESET) {
        word = StatusWord::reset;
    } else if (status == STATUS_SANITY) {
        word = StatusWord::sanity;
    } else {
        throw std::invalid_argument("not a status word: '" + std::string(status) + "'");
    }
    _status.store(word);
}

std::string Communicator::get_status() {
    switch (_status.exchange(StatusWord::none)) {
        case StatusWord::enable: return std::string(STATUS_ENABLE);
        case StatusWord::disable: return std::string(STATUS_DISABLE);
        case StatusWord::reset: return std::string(STATUS_RESET);
        case StatusWord::sanity: return std::string(STATUS_SANITY);
        case StatusWord::none: break;
    }
    return std::string(STATUS_NONE);
}

bool Communicator::receiver_ended_without_request() const noexcept {
    return _receiver_ended_without_request.load();
}

void Communicator::cancel() noexcept {
    _is_thread_continue.store(false);
    _canceller.cancel();
}

bool Communicator::has_pipe() const noexcept { return _pipe != nullptr; }

bool Communicator::has_receiver_thread() const noexcept { return _communicate_thread.joinable(); }

void Communicator::note_refused_client(unsigned long uid) {
    _logger.info("refused a Pemrow client of another user, uid %s", uid);
}

}  // namespace kova

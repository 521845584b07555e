#include "main/online_service.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "analyzer/printing.h"
#include "main/decimal_text.h"
#include "platform/exclusive_file.h"
#include "platform/file_path.h"
#include "time_operation/clock.h"
#include "time_operation/time_operation.h"

namespace kova {

namespace {

class CommunicatorChannel : public ServiceChannel {
public:
    CommunicatorChannel(Kova_Logger& logger, CommunicatorSettings settings) : com_(logger, std::move(settings)) {}
    void create_pipe() override { com_.create_pipe(); }
    void run(std::string_view species) override { com_.run(species); }
    void stop(std::string_view species) override { com_.stop(species); }
    std::string get_status() override { return com_.get_status(); }
    bool pipe_sender(const AnalyzeResult& result) override {
        return std::visit([this](const auto& message) { return com_.pipe_sender(message); }, result);
    }
    bool receiver_ended_without_request() const override { return com_.receiver_ended_without_request(); }

private:
    Communicator com_;
};

std::chrono::year_month_day log_date(Date date) { return std::chrono::year_month_day{date}; }

// The stamp's text, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path) {
    try {
        std::ifstream in(platform::file_path(path), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return text.str();
    } catch (const std::exception&) {
        // The file stream reports some read errors (a folder) by throwing.
        return std::nullopt;
    }
}

}  // namespace

std::unique_ptr<ServiceChannel> make_communicator_channel(Kova_Logger& logger, CommunicatorSettings settings) {
    return std::make_unique<CommunicatorChannel>(logger, std::move(settings));
}

Online_Service::Online_Service(Kova_Control& kova_control, Kova_Algorithm& kova_alg, Kova_Logger& logger,
                               std::unique_ptr<ServiceChannel> channel)
    : _kova_control(kova_control), _kova_alg(kova_alg), _logger(logger), _com(std::move(channel)) {}

Online_Service::~Online_Service() { set_output_failures(OutputFailures::pass_on); }

void Online_Service::start() {
    // Nobody may read the progress lines of a service (its terminal closed,
    // the program it wrote into ended): their loss must cost no answer.
    set_output_failures(OutputFailures::report_and_drop, [&logger = _logger](const std::string& reason) {
        logger.info("[Warning] progress lines are dropped while their output fails: %s", reason);
    });
    _kova_alg.set_Kova_status(true);
    _logger.info("Kova is online");
    _start_date_path = _kova_control.get_log_path();  // in steps: g++ 12 warns falsely on a chained "+"
    _start_date_path += START_DATE_STAMP_NAME;

    if (std::filesystem::exists(std::filesystem::symlink_status(platform::file_path(_start_date_path)))) {
        _logger.info("detect previous start date stamp");
        std::optional<DateTime> parsed;
        if (std::optional<std::string> text = read_whole_file(_start_date_path)) {
            _start_date_str.clear();
            for (char c : *text) {
                if (c != '\r' && c != '\n') _start_date_str += c;
            }
            parsed = try_read_datetime(_start_date_str, YEAR_MONTH_DATE_FORMAT);
        }
        if (parsed) {
            _start_date = date_of(*parsed);
        } else {
            // The faulty stamp stays until a renewal rewrites it.
            _logger.info("[Warning] cannot parse start date stamp");
            _start_date = today_local();
        }
    } else {
        _logger.info("create new start date stamp");
        _start_date = today_local();
        write_start_date_stamp();
    }
    _logger.info("start from: %s", log_date(_start_date));

    _prev_status = STATUS_NONE;
    _crypto = std::make_unique<Crypto>(std::string(KOVA_SIGNED_TEXT), _logger);
    if (!_com) _com = make_communicator_channel(_logger);
    rearm_channel();
}

void Online_Service::service_loop() {
    for (;;) {
        pass();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

std::string Online_Service::pass() {
    // Whole calendar days; local dates carry no time zone, so no daylight
    // saving change can shift the count.
    const std::int64_t day_diff = (today_local() - _start_date).count();
    std::string status = _com->get_status();

    if (status == STATUS_ENABLE && _prev_status == STATUS_DISABLE) {
        renew_start_date("delete previous start date stamp..");
        reply_to_enable(day_diff);
        _prev_status = STATUS_ENABLE;
    } else if (status == STATUS_SANITY) {
        _logger.info("Pemrow is checking Kova namedpipe exist or not, remain status as previous status %s",
                     _prev_status);
        _com->stop("sender");
        rearm_channel();
    } else if (status == STATUS_ENABLE) {
        reply_to_enable(day_diff);
        _prev_status = STATUS_NONE;
    } else if (status == STATUS_DISABLE) {
        _com->stop("sender");
        rearm_channel();
        _prev_status = STATUS_DISABLE;
    } else if (status == STATUS_RESET) {
        renew_start_date("delete previous start date..");
        _com->stop("sender");
        rearm_channel();
        _prev_status = STATUS_RESET;
    } else if (_com->receiver_ended_without_request()) {
        // The receiver gave up after its retries; nobody listens until the
        // channel is armed again.
        rearm_channel();
    }
    return status;
}

bool Online_Service::trigger_days_reached(std::int64_t day_diff) const {
    const std::optional<std::string>& trigger_days = _kova_control.get_trigger_days();
    if (!trigger_days) return day_diff >= -1;
    if (!is_decimal_digits(*trigger_days)) {
        throw std::invalid_argument("trigger days are not a whole number: '" + *trigger_days + "'");
    }
    return compare_decimal(*trigger_days, day_diff) <= 0;
}

void Online_Service::reply_to_enable(std::int64_t day_diff) {
    bool request_waiting = false;
    if (_kova_control.is_analyze_need() && trigger_days_reached(day_diff)) {
        AnalyzeResult result = _kova_control.run_Kova_process(_kova_alg);
        // A fresh key pair and signature before each analysis answer; the
        // answer carries neither, and nothing keeps them.
        _crypto->get_private_key();
        _crypto->get_public_key();
        _crypto->get_kova_signature();
        _kova_control.set_file_name("");
        request_waiting = _com->pipe_sender(result);
    } else {
        _logger.info("need more days");
        request_waiting = _com->pipe_sender(AnalyzeResult{std::string("NA")});
    }
    _kova_alg.reset();
    // A later client's request, taken in place of the one that left, is the
    // next pass's status word: that pass acts on it and re-arms.
    if (!request_waiting) rearm_channel();
}

void Online_Service::renew_start_date(std::string_view message) {
    _logger.info(message);
    try {
        platform::remove_file(_start_date_path);
    } catch (const std::system_error&) {
        _logger.info("delete previous start date failed");
    }
    _start_date = today_local();
    _logger.info("new start: %s", log_date(_start_date));
    write_start_date_stamp();
}

void Online_Service::write_start_date_stamp() {
    _start_date_str = transform_datetime_to_str(DateTime{_start_date}, YEAR_MONTH_DATE_FORMAT);
    std::ofstream out(platform::file_path(_start_date_path), std::ios::binary | std::ios::trunc);
    out << _start_date_str;
    out.close();
    if (!out) _logger.info("create new start date failed");
}

void Online_Service::rearm_channel() {
    _com->create_pipe();
    _com->run("receiver");
}

}  // namespace kova

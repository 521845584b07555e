#pragma once
// The online service: serves the power manager over the channel, counts the
// days since the start date kept in the stamp "start date.log", and answers
// each "enable" request with an analysis once the trigger days have passed,
// else with "NA".

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "analyzer/kova_algorithm.h"
#include "communicator/communicator.h"
#include "crypto/crypto.h"
#include "logger/program_logger.h"
#include "main/kova_control.h"

namespace kova {

inline constexpr std::string_view START_DATE_STAMP_NAME = "start date.log";

// What the service uses of the channel (the Communicator in the program).
class ServiceChannel {
public:
    virtual ~ServiceChannel() = default;
    virtual void create_pipe() = 0;
    virtual void run(std::string_view species) = 0;
    virtual void stop(std::string_view species) = 0;
    virtual std::string get_status() = 0;
    // True when a later client's request waits for the next pass instead.
    virtual bool pipe_sender(const AnalyzeResult& result) = 0;
    virtual bool receiver_ended_without_request() const = 0;
};

// The program's channel: the Communicator with the program logger.
std::unique_ptr<ServiceChannel> make_communicator_channel(Kova_Logger& logger,
                                                          CommunicatorSettings settings = {});

class Online_Service {
public:
    // Borrows everything; all must outlive the service. Without a channel the
    // service makes the program's own.
    Online_Service(Kova_Control& kova_control, Kova_Algorithm& kova_alg, Kova_Logger& logger,
                   std::unique_ptr<ServiceChannel> channel = nullptr);
    // Output failures end a run again.
    ~Online_Service();
    Online_Service(const Online_Service&) = delete;
    Online_Service& operator=(const Online_Service&) = delete;

    // The online start: output failures that cost the service nothing (a
    // record, once, and the lines dropped), the engine's online flag, the
    // start date from the stamp (or today, written into a new stamp), the
    // key holder and the first listening cycle.
    void start();

    // One pass a second, without end; returns only by a failure.
    [[noreturn]] void service_loop();

    // One pass: today's day count, the channel's status word and the action
    // for it. Returns the status word it acted on.
    std::string pass();

    Date start_date() const { return _start_date; }
    const std::string& prev_status() const { return _prev_status; }

private:
    void reply_to_enable(std::int64_t day_diff);
    void renew_start_date(std::string_view message);
    void write_start_date_stamp();
    void rearm_channel();
    bool trigger_days_reached(std::int64_t day_diff) const;

    Kova_Control& _kova_control;
    Kova_Algorithm& _kova_alg;
    Kova_Logger& _logger;
    std::unique_ptr<ServiceChannel> _com;
    std::unique_ptr<Crypto> _crypto;

    std::string _start_date_path;
    Date _start_date{};
    std::string _start_date_str;
    std::string _prev_status{STATUS_NONE};
};

}  // namespace kova

// A service host for the tests: loads the built plug-in as a host does and
// calls it through the public interface only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_library.h"
#include "orvo_service.h"
#include "test_text.h"
#include "trace_logger.h"

namespace voldex_test {

using Orvo::Trellis::Server::Services::ClientContext;
using Orvo::Trellis::Server::Services::OrvoService;
using Orvo::Trellis::Server::Services::ResultCode;

struct Reply {
    ResultCode code;
    bool hasText;      // whether *outString was set to a text
    std::string text;  // UTF-8 form of that text
};

class ServiceHost {
public:
    explicit ServiceHost(const WChar* clientId = WTEXT("test-client"));
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    OrvoService& service() { return *service_; }
    ClientContext* context() { return context_; }

    Reply Call(int functionNumber, std::string_view request);
    Reply CallWide(int functionNumber, WStringView request);

private:
    std::unique_ptr<HostLibrary> library_;
    OrvoService* service_ = nullptr;
    ClientContext* context_ = nullptr;
};

// Collects every record of the trace logger while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<Orvo::Trellis::Logging::LogRecord>& records() const { return records_; }
    std::vector<std::string> Texts() const;
    void Clear() { records_.clear(); }

private:
    std::vector<Orvo::Trellis::Logging::LogRecord> records_;
};

std::string SuccessStatus();
std::string ErrorResponse(std::string_view message, ResultCode code);

}  // namespace voldex_test

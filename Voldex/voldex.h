// The disk-space service: client contexts and the dispatch of numbered
// commands with UTF-16 JSON requests and responses.
#pragma once

#include "json_utils.h"
#include "orvo_service.h"
#include "trace_logger.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

class Voldex : public OrvoService {
public:
    Voldex();
    ~Voldex() override;

    ResultCode CreateClientContext(const WChar* clientId, ClientContext** context) override;
    ResultCode ReleaseClientContext(ClientContext** context) override;
    ResultCode ExecuteCommand(ClientContext* context, std::int32_t functionNumber,
                              const WChar* message, WChar** outString,
                              CommandCallback callback) override;

    // Command handlers: each fills `response` with its success or error
    // response and returns the result.
    ResultCode GetRecycleBinInfo(const WDocument& request, WDocument& response, const WChar* clientId);
    ResultCode GetDiskSpaceInfo(const WDocument& request, WDocument& response, const WChar* clientId);
    ResultCode GetFolderSpaceInfo(const WDocument& request, WDocument& response, const WChar* clientId);
    ResultCode EmptyRecycleBin(const WDocument& request, WDocument& response, const WChar* clientId);
    ResultCode EmptyAllRecycleBins(const WDocument& request, WDocument& response, const WChar* clientId);

private:
    ResultCode Dispatch(std::int32_t functionNumber, const WDocument& request, WDocument& response,
                        const WChar* clientId);
    // Copies the response text to the C heap; null when that fails.
    WChar* CopyResponse(const WDocument& response, const WChar* clientId, ResultCode& result);

    template <class Body>
    ResultCode RunCommand(const WDocument& request, WDocument& response, const WChar* clientId,
                          bool wantsMembers, const WChar* errorText, const char* commandName,
                          Body body);

    Logging::TraceLogger* logger_;
    const char* className_;
};

}  // namespace Orvo::Trellis::Server::Services::HardDisk

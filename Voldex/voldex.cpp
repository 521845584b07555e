/*
 * Serves a host that sends numbered commands as JSON text. ExecuteCommand parses the request,
 * Dispatch picks the handler by number, the handler fills a response document, and CopyResponse
 * turns that into C heap text for the host. OrvoCreateService makes the service; a client context
 * has to be created before commands run, as it supplies the client id for their log entries.
 */
#include "voldex.h"  // first: it brings the RapidJSON settings

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <new>

#include "class_name.h"
#include "util_helper.h"
#include "wide_text.h"

namespace Orvo::Trellis::Server::Services::HardDisk {

namespace {

// Longest response text a host has to take.
constexpr std::size_t kMaxResponseLength = 65536;

}  // namespace

Voldex::Voldex()
    : logger_(Logging::LogManager::GetLogger()), className_(ClassNameOf<Voldex>()) {}

Voldex::~Voldex() = default;

// A null `context` counts as success with nothing created. On failure the host's pointer is not
// written.
ResultCode Voldex::CreateClientContext(const WChar* clientId, ClientContext** context) {
    if (context == nullptr) {
        return ResultCode::Success;
    }
    try {
        auto* record = new ClientContext{};
        const WString id = BoundedCopy(clientId, ClientContext::kMaxClientIdLength);
        // The terminator goes right after the id, so the array needs one unit more than the
        // longest id.
        std::copy(id.begin(), id.end(), record->clientId);
        record->clientId[id.size()] = 0;
        *context = record;
        return ResultCode::Success;
    } catch (...) {
        return ResultCode::GeneralFailure;
    }
}

ResultCode Voldex::ReleaseClientContext(ClientContext** context) {
    if (context != nullptr) {
        // Deleting null does nothing, so an empty context is accepted. The host must not use or
        // release the old pointer again.
        delete *context;  // the host's pointer is left as it is
    }
    return ResultCode::Success;
}

ResultCode Voldex::ExecuteCommand(ClientContext* context, std::int32_t functionNumber,
                                  const WChar* message, WChar** outString,
                                  CommandCallback /*callback*/) {
    // Without a context there is no client id to log with, so this returns before any logging.
    if (context == nullptr) {
        return ResultCode::GeneralFailure;
    }
    const WChar* clientId = context->clientId;
    try {
        if (UtilHelper::NullChecker({{message, "message"}, {outString, "outString"}}, clientId)) {
            return ResultCode::GeneralFailure;
        }
        WDocument response;
        // Makes a response that no handler fills come out as "{}", as for an unsupported function
        // number.
        response.SetObject();
        WDocument request;
        // Iterative parsing: deep nesting cannot exhaust the stack.
        bool parsed = false;
        // Caught here so that such text gives InvalidJson; the outer handler would make it
        // GeneralFailure.
        try {
            request.Parse<rapidjson::kParseIterativeFlag>(message);
            parsed = !request.HasParseError();
        } catch (const JsonCheckFailed&) {
            parsed = false;  // text RapidJSON cannot hold, such as a lone "\udc00"
        }
        if (!parsed) {
            *outString = nullptr;
            return ResultCode::InvalidJson;
        }
        // The response is copied for failed commands too, since it may hold their error response.
        // CopyResponse can still change `result`, so it is returned only afterwards.
        ResultCode result = Dispatch(functionNumber, request, response, clientId);
        *outString = CopyResponse(response, clientId, result);
        return result;
    } catch (...) {
        // The null check itself may have thrown, so outString can still be null here.
        if (outString != nullptr) {
            *outString = nullptr;
        }
        return ResultCode::GeneralFailure;
    }
}

ResultCode Voldex::Dispatch(std::int32_t functionNumber, const WDocument& request,
                            WDocument& response, const WChar* clientId) {
    // A number outside the cases leaves the switch and is reported below.
    switch (static_cast<FunctionNumber>(functionNumber)) {
    case FunctionNumber::GetRecycleBinInfo:
        return GetRecycleBinInfo(request, response, clientId);
    case FunctionNumber::GetDiskSpaceInfo:
        return GetDiskSpaceInfo(request, response, clientId);
    case FunctionNumber::GetFolderSpaceInfo:
        return GetFolderSpaceInfo(request, response, clientId);
    case FunctionNumber::EmptyRecycleBin:
        return EmptyRecycleBin(request, response, clientId);
    case FunctionNumber::EmptyAllRecycleBins:
        return EmptyAllRecycleBins(request, response, clientId);
    }
    logger_->LogError(
        Logging::LoggingData{WTEXT("%S.%S - Unsupported Function call %d"), clientId, 0},
        className_, "ExecuteCommand", functionNumber);
    return ResultCode::UnsupportedFunction;
}

WChar* Voldex::CopyResponse(const WDocument& response, const WChar* clientId, ResultCode& result) {
    rapidjson::GenericStringBuffer<WEncoding> buffer;
    rapidjson::Writer<rapidjson::GenericStringBuffer<WEncoding>, WEncoding, WEncoding> writer(buffer);
    response.Accept(writer);
    // GetSize counts bytes: "{}" has four, which makes a length of two.
    const std::size_t length = buffer.GetSize() / sizeof(WChar);
    if (length > kMaxResponseLength) {
        // Longer than a host takes: no text rather than a cut one.
        logger_->LogError(
            Logging::LoggingData{WTEXT("%S.%S - response of %d characters is too long"), clientId, 0},
            className_, "ExecuteCommand", static_cast<int>(length));
        // Replaces even a handler's success, so the host does not get Success together with a null
        // text.
        result = ResultCode::GeneralFailure;
        return nullptr;
    }
    // The length limit above keeps this product from overflowing; the extra unit is for the
    // terminator.
    auto* text = static_cast<WChar*>(std::malloc((length + 1) * sizeof(WChar)));
    if (text == nullptr) {
        logger_->LogError(
            Logging::LoggingData{WTEXT("%S.%S - cannot allocate memory for %s"), clientId, 0},
            className_, "ExecuteCommand", WTEXT("*outString"));
        result = ResultCode::GeneralFailure;
        return nullptr;
    }
    std::memcpy(text, buffer.GetString(), length * sizeof(WChar));
    text[length] = 0;
    return text;
}

}  // namespace Orvo::Trellis::Server::Services::HardDisk

// No exception may cross this C interface, so a failed allocation or constructor gives null.
extern "C" VOLDEX_API
Orvo::Trellis::Server::Services::OrvoService* OrvoCreateService() {
    try {
        return new Orvo::Trellis::Server::Services::HardDisk::Voldex();
    } catch (...) {
        return nullptr;
    }
}

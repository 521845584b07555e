/*
 * Loads the library, has its factory make a service and opens one client context, then sends
 * commands through that context. Call converts UTF-8 to UTF-16 and goes on to CallWide, which
 * copies the answer into a Reply and frees the service's text, so a Reply may outlive its host.
 * LogCapture collects trace records beside this, through the logger's sink.
 */
#include "service_host.h"

#include <stdexcept>

namespace voldex_test {

ServiceHost::ServiceHost(const WChar* clientId)
    : library_(std::make_unique<HostLibrary>(VOLDEX_LIBRARY)) {
    auto create = reinterpret_cast<OrvoCreateServiceFunction>(library_->Symbol("OrvoCreateService"));
    if (create == nullptr) {
        throw std::runtime_error("the plug-in exports no OrvoCreateService");
    }
    service_ = create();
    if (service_ == nullptr || service_->CreateClientContext(clientId, &context_) != ResultCode::Success) {
        throw std::runtime_error("cannot create the service and its client context");
    }
}

// The context goes back before its service is deleted. library_ is destroyed after this body, so
// it still holds the library during both steps.
ServiceHost::~ServiceHost() {
    if (service_ != nullptr) {
        service_->ReleaseClientContext(&context_);
        delete service_;
    }
}

Reply ServiceHost::CallWide(int functionNumber, WStringView request) {
    const WString message(request);
    WChar* out = nullptr;
    const ResultCode code =
        service_->ExecuteCommand(context_, functionNumber, message.c_str(), &out, {});
    // Utf8 copies the text before FreeMemory takes it; hasText keeps a null output apart from an
    // empty text.
    Reply reply{code, out != nullptr, out != nullptr ? Utf8(out) : std::string()};
    service_->FreeMemory(out);
    return reply;
}

Reply ServiceHost::Call(int functionNumber, std::string_view request) {
    return CallWide(functionNumber, Utf16(request));
}

LogCapture::LogCapture() {
    // The sink holds this, so the destructor must clear it before records_ goes.
    Orvo::Trellis::Logging::LogManager::GetLogger()->SetSink(
        [this](const Orvo::Trellis::Logging::LogRecord& record) { records_.push_back(record); });
}

LogCapture::~LogCapture() {
    Orvo::Trellis::Logging::LogManager::GetLogger()->SetSink({});
}

std::vector<std::string> LogCapture::Texts() const {
    std::vector<std::string> texts;
    for (const auto& record : records_) {
        texts.push_back(record.text);
    }
    return texts;
}

std::string SuccessStatus() {
    return R"("commandResponse":{"resultMessage":"Success","resultCode":0})";
}

// The code is written as an unsigned number: InvalidMessage gives 536870916.
std::string ErrorResponse(std::string_view message, ResultCode code) {
    return R"({"result":{"commandResponse":{"resultMessage":")" + std::string(message) +
           R"(","resultCode":)" + std::to_string(static_cast<std::uint32_t>(code)) + "}}}";
}

}  // namespace voldex_test

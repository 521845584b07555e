#include "service_host.h"

#include <dlfcn.h>

#include <stdexcept>

namespace voldex_test {

std::u16string Utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t c = byte;
        int extra = 0;
        if (byte >= 0xF0) {
            c = byte & 0x07;
            extra = 3;
        } else if (byte >= 0xE0) {
            c = byte & 0x0F;
            extra = 2;
        } else if (byte >= 0xC0) {
            c = byte & 0x1F;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

ServiceHost::ServiceHost(const char16_t* clientId) {
    library_ = ::dlopen(VOLDEX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        throw std::runtime_error(std::string("cannot load the plug-in: ") + ::dlerror());
    }
    auto create = reinterpret_cast<OrvoCreateServiceFunction>(::dlsym(library_, "OrvoCreateService"));
    if (create == nullptr) {
        throw std::runtime_error("the plug-in exports no OrvoCreateService");
    }
    service_ = create();
    if (service_ == nullptr || service_->CreateClientContext(clientId, &context_) != ResultCode::Success) {
        throw std::runtime_error("cannot create the service and its client context");
    }
}

ServiceHost::~ServiceHost() {
    if (service_ != nullptr) {
        service_->ReleaseClientContext(&context_);
        delete service_;
    }
    if (library_ != nullptr) {
        ::dlclose(library_);
    }
}

Reply ServiceHost::CallWide(int functionNumber, std::u16string_view request) {
    const std::u16string message(request);
    WChar* out = nullptr;
    const ResultCode code =
        service_->ExecuteCommand(context_, functionNumber, message.c_str(), &out, {});
    Reply reply{code, out != nullptr, out != nullptr ? Utf8(out) : std::string()};
    service_->FreeMemory(out);
    return reply;
}

Reply ServiceHost::Call(int functionNumber, std::string_view request) {
    return CallWide(functionNumber, Utf16(request));
}

LogCapture::LogCapture() {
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

std::string ErrorResponse(std::string_view message, ResultCode code) {
    return R"({"result":{"commandResponse":{"resultMessage":")" + std::string(message) +
           R"(","resultCode":)" + std::to_string(static_cast<std::uint32_t>(code)) + "}}}";
}

}  // namespace voldex_test

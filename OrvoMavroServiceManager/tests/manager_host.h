#pragma once

// A host of the built OrvoMavroServiceManager library, written only against
// the public header: loads the library, looks up the entry points, sends
// requests and reads the "CoreData" of the answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "OrvoMavroServiceManager.h"
#include "diag_test_support.h"
#include "library_handle.h"

namespace diagtest {

class ManagerHost {
public:
    // The library of the test's environment, logging into its log file.
    explicit ManagerHost(DiagEnv& env) : ManagerHost(env.ManagerFile()) {
        if (setLogFileName != nullptr) env.PointLogAt(setLogFileName);
    }
    explicit ManagerHost(const std::filesystem::path& file) : library_(file) {
        if (!library_.Open()) {
            ADD_FAILURE() << library_.Error();
            return;
        }
        callingTestLayer = Find<decltype(&::CallingTestLayer)>("CallingTestLayer");
        callingTestLayerMessage = Find<decltype(&::CallingTestLayerMessage)>("CallingTestLayerMessage");
        getHelp = Find<decltype(&::GetHelp)>("GetHelp");
        getLogFileName = Find<decltype(&::GetLogFileName)>("GetLogFileName");
        setLogFileName = Find<decltype(&::SetLogFileName)>("SetLogFileName");
    }
    ManagerHost(const ManagerHost&) = delete;
    ManagerHost& operator=(const ManagerHost&) = delete;

    bool Loaded() const { return callingTestLayer != nullptr && callingTestLayerMessage != nullptr; }

    // Parses the request text into a document and calls CallingTestLayer.
    int32_t Call(const std::string& requestJson, WDocument& response) {
        WDocument request;
        WString text = W(requestJson);
        request.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
        EXPECT_FALSE(request.HasParseError()) << requestJson;
        return callingTestLayer(0, &request, &response);
    }
    int32_t CallText(const std::string& requestText, WDocument& response) {
        WString text = W(requestText);
        return callingTestLayerMessage(0, text.c_str(), &response);
    }

    std::string LogFileName() {
        char* name = getLogFileName();
        std::string copy = name != nullptr ? name : "<null>";
        delete[] name;
        return copy;
    }

    decltype(&::CallingTestLayer) callingTestLayer = nullptr;
    decltype(&::CallingTestLayerMessage) callingTestLayerMessage = nullptr;
    decltype(&::GetHelp) getHelp = nullptr;
    decltype(&::GetLogFileName) getLogFileName = nullptr;
    decltype(&::SetLogFileName) setLogFileName = nullptr;

private:
    template <typename Function>
    Function Find(const char* name) {
        void* symbol = library_.Symbol(name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    orvo_test::LibraryHandle library_;
};

// The last "CoreData" member of the response root (a request appends one).
inline const WValue* ResponseCore(const WDocument& response) {
    if (!response.IsObject()) return nullptr;
    const WValue* found = nullptr;
    for (auto it = response.MemberBegin(); it != response.MemberEnd(); ++it)
        if (WString(it->name.GetString()) == WTEXT("CoreData")) found = &it->value;
    return found;
}

inline int32_t ResponseCode(const WDocument& response) {
    const WValue* core = ResponseCore(response);
    const WValue* code = core != nullptr ? Member(*core, "ReturnCode") : nullptr;
    return code != nullptr && code->IsInt() ? code->GetInt() : -1;
}

// Request text for a test with the given DeviceInfo members (JSON, no braces).
inline std::string Request(const std::string& testName, const std::string& deviceInfo = "") {
    std::string request = R"({"CoreData":{"TestName":")" + testName + R"(","TimeStamp":"host time")";
    if (!deviceInfo.empty()) request += R"(,"DeviceInfo":{)" + deviceInfo + "}";
    return request + "}}";
}

}  // namespace diagtest

// The test dispatcher behind the exported entry points: reads a request's
// "CoreData", runs the named test through its wrapper and appends the
// outcome to the response as "CoreData".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "CoreData.h"
#include "OrvoMavroServiceManager.h"

namespace ORVO_MAVRO_SVC_MGR {

class ServiceManager {
public:
    ServiceManager() = default;
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // The request root must be an object (anything else counts as one
    // without members). Returns the request's result code; never throws.
    int32_t CallingTestLayer(const WDocument* request, WDocument* response);
    // The request as UTF-16 JSON text; the response root is replaced.
    int32_t CallingTestLayer(const WChar* request, WDocument* response);

    // New copies (release with delete[]); never throw.
    static char* GetHelp();
    char* GetLogFileName();
    void SetLogFileName(const char* path);

    // Result code of a request that failed unexpectedly.
    static constexpr int32_t UnexpectedFailureCode = 851008;

private:
    int32_t Dispatch(const WValue& requestRoot, WDocument& response);
    void RunVideoMemoryTest(const WString& PNPDeviceID);
    void RunHddStub();
    void RunCpuSpeedTest();
    void RunCameraConnectivityTest(const WString& PNPDeviceID);
    void SerializeResponseData(WDocument& response);
    int32_t Failure(WDocument* response, const std::string& what);

    std::unique_ptr<CoreData> m_CoreData;
    // Whether "CoreData" of the current request is in the response already.
    bool m_ResponseWritten = false;
};

// Frequency in MHz to the number of cores reported at it: every "MHz" in the
// answer followed by its run of digits (0 when none; too many digits clamp).
std::map<int32_t, int32_t> CpuFrequencyTable(const WString& answer);

}  // namespace ORVO_MAVRO_SVC_MGR

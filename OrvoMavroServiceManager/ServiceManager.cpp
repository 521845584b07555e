/*
 * Answers a JSON test request: the text overload of CallingTestLayer parses and passes a document
 * to the other overload, which checks that the response can hold an answer and calls Dispatch.
 * Dispatch reads the request into m_CoreData, picks a run method by test name, lets it write the
 * outcome there, and has SerializeResponseData append it to the response. The result code travels
 * separately, in lastCode of the shared log context, so a run method must store its code there
 * before Dispatch returns it. Exceptions end in Failure, which turns them into a fixed code and,
 * where possible, an error answer.
 */
#include "ServiceManager.h"

#include <cstdlib>
#include <exception>
#include <limits>

#include "CameraDiags.h"
#include "ContainsNoCase.h"
#include "CpuDiags.h"
#include "JsonHelpers.h"
#include "JsonKeys.h"
#include "OrvoMavroUtilLogger/LogContext.h"
#include "OrvoMavroUtilLogger/LogFiles.h"
#include "VideoDiags.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// Follows the result code formula of the Logger: message code 0 + OffsetNormal 200000 +
// CodeBaseCpu 50000 = 250000.
constexpr int32_t CpuTestCompleted = 250000;
// Equals OffsetError, so a code built from an error line lies at or above it, whatever the code
// base.
constexpr int32_t NotLoadedFrom = 800000;

Logger& Log() { return *GetLogContext()->logger; }

// Keeps a record of the manager Logger as the last record and takes its code
// at once: a later line reuses the same record.
void RecordLine(LogRecord* record) {
    LogContext* context = GetLogContext();
    context->lastRecord = record;
    context->LastCode();
}

// Not necessarily the code of the newest log line: the run methods overwrite it with a test's
// result, and lines logged without RecordLine do not store a code here.
int32_t LastCode() { return GetLogContext()->lastCode; }

// Used for log text only, because it keeps just the low byte of each unit; the response is built
// from the wide text.
std::string Narrow(const WString& text) { return StringUtils::toSString(text); }
WString Widen(const std::string& text) { return StringUtils::toWString(text); }

WString Now() { return StringUtils::toWString(TimeText()); }

// The buffer comes from malloc in CollectResponse, so it must go back through free; the default
// deleter of unique_ptr would use delete.
struct FreeBuffer {
    void operator()(WChar* buffer) const { std::free(buffer); }
};

// The wrapper's response text; its buffer is released here.
WString ResponseOf(const TestDiags& diags) {
    // Each call gets a fresh copy, so a caller may ask twice. An empty response arrives as null
    // and becomes an empty string.
    std::unique_ptr<WChar, FreeBuffer> buffer(diags.GetResponse());
    return buffer ? WString(buffer.get()) : WString();
}

// Call it after RecordLine: ReturnCode is taken from the code that RecordLine has just stored.
void SetError(CoreData& core) {
    core.Result = WTEXT("Error");
    core.ReturnCode = LastCode();
    core.TimeStamp = Now();
}

// The response root must be an object; an empty (null) document becomes one.
bool UsableResponse(WDocument* response) {
    if (response == nullptr) return false;
    if (response->IsNull()) response->SetObject();
    return response->IsObject();
}

const char* HelpText =
    "OrvoMavroServiceManager.DLL contains the following APIs:\r\n"
    "char* GetHelp()\r\n"
    "   -- This returns this string.\r\n";

}  // namespace

// The digits must follow the marker directly: "MHz3600 MHz800 MHz3600" gives {800: 1, 3600: 2},
// while "3600 MHz" counts one core at 0. The map's ascending order also fixes the order in which
// the speeds are listed in the result text.
std::map<int32_t, int32_t> CpuFrequencyTable(const WString& answer) {
    std::map<int32_t, int32_t> table;
    const WString marker = WTEXT("MHz");
    size_t position = 0;
    while ((position = answer.find(marker, position)) != WString::npos) {
        position += marker.size();
        int64_t frequency = 0;
        for (; position < answer.size() && answer[position] >= u'0' && answer[position] <= u'9'; ++position) {
            frequency = frequency * 10 + (answer[position] - u'0');
            // Clamping after each digit keeps the next step at or below 2147483647 * 10 + 9, which
            // fits 64 bits however long the run of digits is.
            if (frequency > std::numeric_limits<int32_t>::max()) frequency = std::numeric_limits<int32_t>::max();
        }
        ++table[static_cast<int32_t>(frequency)];
    }
    return table;
}

int32_t ServiceManager::CallingTestLayer(const WDocument* request, WDocument* response) {
    try {
        Log().Debug3(2, "Entering CallingTestLayer(WDocument*)");
        // Cleared for each request, since Failure reads it to decide whether an answer may still
        // be added.
        m_ResponseWritten = false;
        if (!UsableResponse(response)) {
            // Nowhere to answer: the response stays as it is.
            RecordLine(Log().Error(5, "Error-Member Missing - MISSING DATA!"));
            return LastCode();
        }
        // Drops the previous request's data, so a failure before Dispatch creates a new object
        // cannot answer with old values.
        m_CoreData.reset();
        // Stands in for a null request; it has no "CoreData", so Dispatch answers with the
        // missing-data error.
        const WValue noRequest(rapidjson::kObjectType);
        return Dispatch(request != nullptr ? static_cast<const WValue&>(*request) : noRequest, *response);
    } catch (const std::exception& e) {
        return Failure(response, e.what());
    } catch (...) {
        return Failure(response, "unknown exception");
    }
}

int32_t ServiceManager::CallingTestLayer(const WChar* text, WDocument* response) {
    try {
        Logger& log = Log();
        log.Debug3(1, "Entering CallingTestLayer(wchar_t*)");
        // Lets through Debug2 and above from here on. The entry line before it was still judged by
        // the earlier threshold, and the Debug3 entry line of the other overload is now filtered
        // out.
        log.SetLevelThreshold(LevelDebug2);
        WDocument request;
        request.SetObject();
        // Done before parsing, so members left from an earlier use are gone even when the text
        // turns out to be unusable. A null response is passed on and refused by the other
        // overload.
        if (response != nullptr) response->SetObject();
        if (text != nullptr) {
            bool parsed = false;
            try {
                // Iterative parsing: deep nesting cannot exhaust the host's stack.
                request.Parse<rapidjson::kParseIterativeFlag>(text);
                parsed = !request.HasParseError();
            } catch (const JsonCheckFailed&) {
                // Text RapidJSON cannot hold, such as a lone "\udc00".
            }
            // Text that is not JSON is a request without "CoreData".
            if (!parsed) request.SetObject();
        }
        const int32_t code = CallingTestLayer(&request, response);
        // Keeps the shared code equal to the returned one, even if Failure hit an exception before
        // it could store its code.
        GetLogContext()->lastCode = code;
        return code;
    } catch (const std::exception& e) {
        return Failure(response, e.what());
    } catch (...) {
        return Failure(response, "unknown exception");
    }
}

int32_t ServiceManager::Dispatch(const WValue& requestRoot, WDocument& response) {
    Logger& log = Log();
    log.Normal(1, "Checking for '" + Narrow(Keys::CoreData) + "'");
    const WValue* requestCore = nullptr;
    const bool hasCore = HasNonNullMember(requestRoot, Keys::CoreData, requestCore);
    // Created even without request data, because both SetError and SerializeResponseData need an
    // object to work on.
    m_CoreData = std::make_unique<CoreData>();
    CoreData& core = *m_CoreData;

    if (!hasCore) {
        RecordLine(log.Error(5, "Error-Member Missing - MISSING DATA!"));
        SetError(core);
    } else {
        core.Deserialize(*requestCore);
        log.Debug2(3, "Test name requested:" + Narrow(core.TestName));
        // Assigned rather than appended, so the trail starts afresh; later steps add their own
        // parts, each introduced by "##".
        core.ReturnMessage = WTEXT("##Starting CallingTestLayer");

        const WString& deviceId = core.DeviceInfo->DeviceID;
        WString PNPDeviceID;
        // An ID that already holds the prefix is used as it is. Otherwise DeviceID "VEN_1234" with
        // instance "3&1" becomes "PCI\VEN_1234\3&1". An empty DeviceID leaves the result empty,
        // and the test is still dispatched.
        if (ContainsNoCase(deviceId, WTEXT("PCI\\"))) {
            PNPDeviceID = deviceId;
        } else {
            core.ReturnMessage += WTEXT("##Creating PNPDeviceID.");
            if (!deviceId.empty()) PNPDeviceID = WTEXT("PCI\\") + deviceId + WTEXT("\\") + core.DeviceInfo->DeviceInstanceID;
        }
        core.ReturnMessage += WTEXT("##PNPDeviceID:") + PNPDeviceID;

        // Names must match exactly, including case; an unmatched one is answered with error
        // message code 4.
        if (core.TestName == Keys::VideoMemoryTest) {
            RunVideoMemoryTest(PNPDeviceID);
        } else if (core.TestName == Keys::HDDSataSmartAttributeTest) {
            RunHddStub();
        } else if (core.TestName == Keys::CPUSpeedTest) {
            RunCpuSpeedTest();
        } else if (core.TestName == Keys::CameraConnectivityTest) {
            RunCameraConnectivityTest(PNPDeviceID);
        } else {
            RecordLine(log.Error(4, "Error in test name!"));
            SetError(core);
        }
    }

    log.Debug2(0, "Leaving CallingTestLayer.");
    // Reached from every branch, so rejected requests get a "CoreData" answer too.
    SerializeResponseData(response);
    log.Debug2(0, "outGoingResult:" + std::to_string(LastCode()));
    return LastCode();
}

void ServiceManager::RunVideoMemoryTest(const WString& PNPDeviceID) {
    CoreData& core = *m_CoreData;
    VideoDiags video;
    if (video.GetLastCode() >= NotLoadedFrom) {
        RecordLine(Log().Error(2, "Could not load test library!"));
        core.Result = WTEXT("Error");
        core.ReturnCode = LastCode();
        core.ReturnMessage += WTEXT("##ERROR: Could not load test library!");
        core.TimeStamp = Now();
    } else {
        RecordLine(Log().Normal(2, "Running video memory test on adapter:" + Narrow(PNPDeviceID)));
        core.ReturnMessage += WTEXT("##Running Video Memory Test.");
        // Replaces the code of the "Running" line, so the test's own result is what Dispatch
        // returns.
        GetLogContext()->lastCode = video.RunVideoMemoryTest(PNPDeviceID);
        core.Result = WTEXT("Completed Video Memory Test");
        core.ReturnCode = LastCode();
        core.TimeStamp = Now();
    }
    // Appended in both branches, while the wrapper that owns the response text still exists.
    core.ReturnMessage += ResponseOf(video);
}

void ServiceManager::RunHddStub() {
    // No library behind this test yet; the request's time stamp stays.
    m_CoreData->Result = WTEXT("StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST");
    m_CoreData->ReturnCode = 0;
    // Must be set here: Dispatch returns the shared code, which would otherwise still be that of
    // an earlier line or request.
    GetLogContext()->lastCode = 0;
}

void ServiceManager::RunCpuSpeedTest() {
    CoreData& core = *m_CoreData;
    Logger& log = Log();
    CpuDiags cpu;
    if (cpu.GetLastCode() >= NotLoadedFrom) {
        RecordLine(log.Error(3, "Could not load test library!"));
        core.Result = WTEXT("Error");
        core.ReturnCode = LastCode();
        core.ReturnMessage += WTEXT("##ERROR: Could not load test library!");
        core.TimeStamp = Now();
        return;
    }
    RecordLine(log.Normal(3, "Running CPU speed test"));
    core.ReturnMessage += WTEXT("##Running CPU Speed Test.");
    GetLogContext()->lastCode = cpu.RunCpuSpeedTest();
    log.Debug2(0, "RunCpuSpeedTest() completed. Result: " + std::to_string(LastCode()));
    core.ReturnCode = LastCode();

    // Only this exact code leads to the speed table; for any other, the text of the wrapper's last
    // kept line becomes the Result.
    if (core.ReturnCode == CpuTestCompleted) {
        log.Debug2(0, "m_CoreData->ReturnCode == 250000 is true.");
        core.Result = WTEXT("Completed CPU Speed Test.");
        const WString answer = ResponseOf(cpu);
        log.Debug2(0, "Assigning return message as:" + Narrow(answer));
        const std::map<int32_t, int32_t> table = CpuFrequencyTable(answer);
        log.Debug2(0, "After while loop.");
        // With {800: 4, 3600: 2} this appends " 4 cores at 800MHz, 2 cores at 3600MHz,", the final
        // comma included.
        for (const auto& [frequency, cores] : table)
            core.Result += WTEXT(" ") + Widen(std::to_string(cores)) + WTEXT(" cores at ") + Widen(std::to_string(frequency)) + WTEXT("MHz,");
        log.Debug2(0, "Result is:" + Narrow(core.Result));
        core.ReturnMessage += ResponseOf(cpu);
        log.Debug2(0, "ReturnMessage is:" + Narrow(core.ReturnMessage));
    } else {
        // The record belongs to the wrapper's Logger and dies with it, so its message is copied
        // while cpu is in scope.
        const LogRecord* record = cpu.GetLastRecord();
        core.Result = record != nullptr ? Widen(record->Message) : WString();
    }
    core.TimeStamp = Now();
    log.Debug2(0, "TimeStamp is:" + Narrow(core.TimeStamp));
}

void ServiceManager::RunCameraConnectivityTest(const WString& PNPDeviceID) {
    CoreData& core = *m_CoreData;
    Logger& log = Log();
    CameraDiags camera;
    if (camera.GetLastCode() >= NotLoadedFrom) {
        RecordLine(log.Error(7, "Could not load test library!"));
        SetError(core);
        core.ReturnMessage += WTEXT("##ERROR: Could not load test library!");
        return;
    }
    const WString description = core.DeviceInfo->CameraData->DeviceDescription;
    const int32_t channel = core.DeviceInfo->CameraData->Channel;
    log.Debug2(0, "Device Description:" + Narrow(description) + ", Channel:" + std::to_string(channel));
    // Without a description the camera test is not run, and the warning's code becomes the
    // request's result.
    if (description.empty()) {
        RecordLine(log.Warning(6, "No device description of camera to detect."));
        core.Result = WTEXT("Warning: No device description.");
        core.ReturnCode = LastCode();
        core.TimeStamp = Now();
        core.ReturnMessage += WTEXT("##No device description of camera to detect.");
        return;
    }
    RecordLine(log.Normal(4, "Running Camera Connectivity test at :" + Narrow(PNPDeviceID) + "-" + Narrow(description)));
    GetLogContext()->lastCode = camera.RunCameraConnectivityTest(channel, description);
    const int32_t code = LastCode();
    // The bands follow the level offsets: 253000 (normal) counts as detected, 753001 (warning) as
    // not detected, and 853002 (error) as a failed detection.
    core.Result = code < 300000   ? WTEXT("Camera Detected")
                  : code < 800000 ? WTEXT("Camera Not Detected.")
                                  : WTEXT("ERROR in Camera detection process!");
    core.ReturnCode = code;
    core.TimeStamp = Now();
    core.ReturnMessage += ResponseOf(camera);
}

void ServiceManager::SerializeResponseData(WDocument& response) {
    WValue coreOutput = m_CoreData->Serialize(response);
    WValue name(Keys::CoreData, response.GetAllocator());
    response.AddMember(name, coreOutput, response.GetAllocator());
    // AddMember appends without looking for an existing name. Setting the flag before the log
    // lines below keeps Failure from adding a second "CoreData" if one of them throws.
    m_ResponseWritten = true;
    Log().Debug2(0, "Serialize coreOutput:" + Narrow(ToJsonText(response)));
    Log().Debug2(0, "SerializeResponseData Complete.");
}

int32_t ServiceManager::Failure(WDocument* response, const std::string& what) {
    // Nothing may reach the host: answer with an error where we still can.
    try {
        LogContext* context = GetLogContext();
        context->lastRecord = context->logger->Error(8, "Unexpected failure in CallingTestLayer: " + what);
        // Set as a constant instead of read from the record, which holds an older line when the
        // threshold filters this one out. The value is 8 + OffsetError 800000 + CodeBaseManager
        // 51000.
        context->lastCode = UnexpectedFailureCode;
        if (!m_ResponseWritten && UsableResponse(response)) {
            // Missing if the failure came before Dispatch created it. Otherwise the data gathered
            // so far stays, and the message is appended to show how far the request got.
            if (!m_CoreData) m_CoreData = std::make_unique<CoreData>();
            m_CoreData->Result = WTEXT("Error");
            m_CoreData->ReturnCode = UnexpectedFailureCode;
            m_CoreData->ReturnMessage += WTEXT("##ERROR: ") + Widen(what);
            m_CoreData->TimeStamp = Now();
            SerializeResponseData(*response);
        }
    } catch (...) {
    }
    // Outside the try block, so the host gets this code even when building the error answer fails
    // as well.
    return UnexpectedFailureCode;
}

char* ServiceManager::GetHelp() {
    try {
        return StringUtils::cpyStr(HelpText);
    } catch (...) {
        return nullptr;
    }
}

char* ServiceManager::GetLogFileName() {
    try {
        LogContext* context = GetLogContext();
        return StringUtils::cpyStr(context->logger ? context->logger->FileName() : "NO LOG");
    } catch (...) {
        // The fallback text is allocated too, so it needs its own guard; null is the last resort.
        try {
            return StringUtils::cpyStr("NO LOG");
        } catch (...) {
            return nullptr;
        }
    }
}

void ServiceManager::SetLogFileName(const char* path) {
    // A std::string must not be built from a null pointer, which the SetFileName call would do.
    if (path == nullptr) return;
    try {
        GetLogContext()->logger->SetFileName(path);
    } catch (...) {
    }
}

}  // namespace ORVO_MAVRO_SVC_MGR

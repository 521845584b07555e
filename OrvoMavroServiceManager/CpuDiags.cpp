/*
 * Runs the CPU speed test of an outside library and turns its answer text into a log record and a
 * result code. The constructor loads the library and looks up the entry point, and a failure there
 * leaves an object that can still be used. RunCpuSpeedTest then counts the cores, calls the entry
 * point and passes the answer to ParseCpuResult. The response text tells how far things got: the
 * constructor starts it, and a completed call replaces it with the library's answer.
 */
#include "CpuDiags.h"

#include <string>
#include <thread>

#include "OrvoMavroUtilLogger/LogContext.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

constexpr const WChar* LibraryFileName = WTEXT("OrvoMavroTestsCPU.dll");

struct CpuFailure {
    const WChar* marker;
    bool warning;
    // Below 1000, so a Logger with a positive code base adds the level's offset and that base
    // before writing it.
    int code;
    const char* line;
};

// Searched in this order; the first marker found decides.
constexpr CpuFailure CpuFailures[] = {
    {WTEXT("ERROR 2200"), false, 200, "ERROR: Unknown error creating thread"},
    {WTEXT("ERROR 2201"), false, 201, "ERROR: Unknown error retrieving tick count"},
    {WTEXT("ERROR 2202"), false, 202, "ERROR: Unknown error retrieving ticks/second"},
    {WTEXT("ERROR 2203"), true, 203, "WARNING: Too many cores passed in"},
};

}  // namespace

CpuDiags::CpuDiags() : TestDiags("ORVO_MAVRO_SVC_MGR::CpuDiags", CodeBaseCpu) {
    // The threshold stays with the flag files.
    FollowManagerLogger(false);
    m_Logger->Debug3(1, "Entering CpuDiags()");
    GetLogContext()->logger->Debug2(2, "Loading library: OrvoMavroTestsCpu.dll");
    bool loaded = LoadTestLibrary(StringUtils::toSString(LibraryFileName));
    // This text remains the response until a test call returns.
    m_Response = WTEXT("##CPUTestData::CPU_SPEED_TEST:");
    if (loaded) {
        // When loading fails, the pointer keeps its initial null, which RunCpuSpeedTest tests
        // before calling.
        m_CpuSpeedTest = m_Library.Entry<CpuSpeedTestFunc>("CPUSpeedTest");
        Keep(m_Logger->Normal(1, "CPU Diags started."));
        m_Response += WTEXT("##CPU Diags started.");
    } else {
        Keep(m_Logger->Error(1, "Could not load library: OrvoMavroTestsCPU.dll"));
        m_Response += WTEXT("##Could not load library: OrvoMavroTestsCPU.dll.");
    }
}

void CpuDiags::QueryNumOfCores() {
    m_Logger->Debug3(3, "Entering QueryNumOfCores()");
    // The standard lets this be 0 when the count cannot be determined; the value goes to the
    // library unchanged.
    m_NumOfCores = std::thread::hardware_concurrency();
}

int32_t CpuDiags::RunCpuSpeedTest() {
    m_Logger->Debug3(4, "Entering RunCpuSpeedTest()");
    QueryNumOfCores();
    Keep(m_Logger->Debug2(5, "Number of Cores:" + std::to_string(m_NumOfCores)));
    Keep(m_Logger->Debug2(6, "Calling CpuSpeedTestFunc."));
    if (m_CpuSpeedTest == nullptr) {
        m_Response += WTEXT("##Cannot load the CpuSpeedTestFunc from the dll!");
        Keep(m_Logger->Error(2, "Cannot load the CpuSpeedTestFunc from the dll!"));
        return m_LastCode;
    }
    // No handler of the test's own: a failure thrown here reaches the
    // dispatcher, as this library's exception.
    const WChar* answer = CallIntoLibrary([&] { return m_CpuSpeedTest(m_NumOfCores); });
    // A std::basic_string must not be built from a null pointer, hence the test.
    m_Response = answer != nullptr ? WString(answer) : WString();
    Keep(m_Logger->Normal(2, "CpuSpeedTestFunc run from DLL"));
    return m_LastCode = ParseCpuResult(m_Response);
}

int32_t CpuDiags::ParseCpuResult(const WString& answer) {
    for (const CpuFailure& failure : CpuFailures) {
        // The marker may stand anywhere in the answer. Table order counts, not position: a text
        // with "ERROR 2203" followed by "ERROR 2201" is logged as error 201.
        if (answer.find(failure.marker) == WString::npos) continue;
        Keep(failure.warning ? m_Logger->Warning(failure.code, failure.line)
                             : m_Logger->Error(failure.code, failure.line));
        return m_LastCode;
    }
    Keep(m_Logger->Normal(0, "CPU Test completed."));
    return m_LastCode;
}

}  // namespace ORVO_MAVRO_SVC_MGR

/*
 * Runs the camera connectivity test of a dynamically loaded library and turns its text answer into
 * log lines, a response text and a result code. The constructor loads the library and looks up the
 * entry point once, and later runs reuse that pointer. m_Response carries the text of the latest
 * step.
 */
#include "CameraDiags.h"

#include <utility>

#include "OrvoMavroUtilLogger/LogContext.h"

namespace ORVO_MAVRO_SVC_MGR {

CameraDiags::CameraDiags() : TestDiags("ORVO_MAVRO_SVC_MGR::CameraDiags", CodeBaseCamera) {
    FollowManagerLogger(true);
    m_Logger->Debug3(1, "Entering CameraDiags()");
    m_Logger->Debug2(2, "Loading library: " + m_FileName);
    bool loaded = LoadTestLibrary(StringUtils::toSString(StringUtils::toWString(m_FileName)));
    m_Response = WTEXT("##CameraTestData::CAMERA_CONNECTIVY_TEST:");
    if (loaded) {
        m_CameraConnectivityTest =
            m_Library.Entry<CameraConnectivityTestFunc>("CameraConnectivityTest");
        Keep(m_Logger->Normal(1, "Camera Diags started."));
        m_Response += WTEXT("##Camera Diags started.");
    } else {
        Keep(m_Logger->Error(1, "Could not load library: " + m_FileName));
        m_Response += WTEXT("##Could not load library: ") + StringUtils::toWString(m_FileName);
    }
}

int32_t CameraDiags::RunCameraConnectivityTest(int32_t channel, WString description) {
    m_Logger->Debug3(4, "Entering RunCameraConnectivityTest()");
    WString answer;
    // Each run starts with an empty response, so the constructor's load message lasts only until
    // the first run.
    m_Response.clear();
    // The pointer is assigned only after a successful load, so this test also covers a failed load
    // in the constructor; calling through null would be undefined.
    if (m_CameraConnectivityTest == nullptr) {
        m_Response += WTEXT("Could not load library: ") + StringUtils::toWString(m_FileName);
        Keep(m_Logger->Error(5, "Could not load library: " + m_FileName));
        return m_LastCode;
    }
    m_Logger->Normal(2, "Start CameraConnectivityTest." + StringUtils::toSString(description));
    // The handler sits right at the call: the library's exception is
    // finished before the library can be released.
    try {
        const WChar* result = m_CameraConnectivityTest(channel, description);
        // The text belongs to the library, so it is copied at once. A null result becomes an empty
        // answer and therefore counts as a camera found.
        answer = result != nullptr ? WString(result) : WString();
        m_Logger->Normal(3, "CameraConnectivityTest run from DLL");
    } catch (...) {
        // A non-empty answer sends an exception through the failure branch below as well, so the
        // response reads "no Camera found due to" followed by this text, and a warning is logged
        // after the error.
        answer = WTEXT("There is an exception to run CameraConnectivityTest.");
        Keep(m_Logger->Error(2, "There is an exception to run CameraConnectivityTest!"));
    }
    if (!answer.empty()) {
        const WString line = WTEXT("CameraConnectivityTest run no Camera found due to ") + answer;
        m_Response += line;
        Keep(m_Logger->Warning(3, StringUtils::toSString(line)));
    } else {
        const WString line = WTEXT("CameraConnectivityTest run and found Camera: ") + description;
        Keep(m_Logger->Normal(4, StringUtils::toSString(line)));
        m_Response += line;
    }
    m_Logger->Debug2(4, "End CameraConnectivityTest." + StringUtils::toSString(answer));
    return m_LastCode;
}

}  // namespace ORVO_MAVRO_SVC_MGR

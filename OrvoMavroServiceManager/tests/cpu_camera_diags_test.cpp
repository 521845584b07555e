// The CPU and camera test wrappers against the fake outside libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "CameraDiags.h"
#include "CpuDiags.h"
#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"

using namespace ORVO_MAVRO_SVC_MGR;
using namespace diagtest;

namespace {

// Copies the text out before freeing the buffer, because GetResponse leaves it to the caller to
// release with free. A null response reads as an empty string, and free accepts null.
std::string Response(const TestDiags& diags) {
    WChar* buffer = diags.GetResponse();
    WString text = buffer != nullptr ? WString(buffer) : WString();
    std::free(buffer);
    return N(text);
}

struct CpuCase {
    const WChar* answer;
    int32_t code;
    const char* line;
};

void PrintTo(const CpuCase& c, std::ostream* os) { *os << (c.answer ? N(c.answer) : "null"); }

// The environment is a fixture member, so it is ready before the test body creates a library or
// wrapper and goes away after both of them.
class CpuAnswerTest : public ::testing::TestWithParam<CpuCase> {
protected:
    DiagEnv env;
};

// The answer has to be set before RunCpuSpeedTest, since that call fetches and judges it. The
// returned code, the last code and the last record must all tell the same outcome.
TEST_P(CpuAnswerTest, FirstFailureMarkerDecides) {
    const CpuCase& c = GetParam();
    FakeLibrary library("all", "CPU");
    library.SetAnswer(c.answer);
    CpuDiags cpu;
    EXPECT_EQ(cpu.RunCpuSpeedTest(), c.code);
    EXPECT_EQ(cpu.GetLastCode(), c.code);
    ASSERT_NE(cpu.GetLastRecord(), nullptr);
    EXPECT_EQ(cpu.GetLastRecord()->Message, c.line);
    // The answer replaces everything the constructor put in the response.
    EXPECT_EQ(Response(cpu), c.answer != nullptr ? N(c.answer) : "");
    // Asks the fake which core count it received, so the wrapper must have passed on the machine's
    // real one.
    EXPECT_EQ(library.Get<uint32_t (*)()>("FakeCpuCores")(), std::thread::hardware_concurrency());
}

// The lowest marker number wins, not the first in the text: "ERROR 2203 then ERROR 2200" gives
// 850200. Matching is case-sensitive, so "error 2200" counts as completed, and so does a null
// answer. Marker 2203 alone is a warning, 750203, where the others are errors.
INSTANTIATE_TEST_SUITE_P(Answers, CpuAnswerTest, ::testing::Values(
    CpuCase{WTEXT("MHz2400 MHz3100"), 250000, "CPU Test completed."},
    CpuCase{WTEXT("ERROR 2203 then ERROR 2200"), 850200, "ERROR: Unknown error creating thread"},
    CpuCase{WTEXT("ERROR 2201"), 850201, "ERROR: Unknown error retrieving tick count"},
    CpuCase{WTEXT("x ERROR 2202 ERROR 2203"), 850202, "ERROR: Unknown error retrieving ticks/second"},
    CpuCase{WTEXT("ERROR 2203"), 750203, "WARNING: Too many cores passed in"},
    CpuCase{WTEXT("error 2200"), 250000, "CPU Test completed."},
    CpuCase{nullptr, 250000, "CPU Test completed."}));

// Loading succeeds here, so the constructor reports 250001 and the failure shows up only in the
// run. No answer arrives to replace the response, so the failure text is appended to what the
// constructor wrote.
TEST(CpuDiags, LoadedLibraryWithoutEntryPoint) {
    DiagEnv env;
    env.UseFakes("noentry");
    CpuDiags cpu;
    EXPECT_EQ(cpu.GetLastCode(), 250001);
    EXPECT_EQ(cpu.RunCpuSpeedTest(), 850002);
    EXPECT_EQ(Response(cpu),
              "##CPUTestData::CPU_SPEED_TEST:##CPU Diags started.##Cannot load the CpuSpeedTestFunc from the dll!");
    EXPECT_TRUE(env.Logged(850002, "error", "Cannot load the CpuSpeedTestFunc from the dll!, [ORVO_MAVRO_SVC_MGR::CpuDiags]"));
}

// The constructor itself loads the library, so the failure is on record before any run.
TEST(CpuDiags, MissingLibrary) {
    DiagEnv env;
    env.UseFakes("none");
    CpuDiags cpu;
    EXPECT_EQ(cpu.GetLastCode(), 850001);
    EXPECT_EQ(Response(cpu), "##CPUTestData::CPU_SPEED_TEST:##Could not load library: OrvoMavroTestsCPU.dll.");
    EXPECT_TRUE(env.Logged(850001, "error", "Could not load library: OrvoMavroTestsCPU.dll"));
}

struct CameraCase {
    const char* name;
    const WChar* answer;
    bool throws;
    int32_t code;
    const char* response;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

class CameraAnswerTest : public ::testing::TestWithParam<CameraCase> {
protected:
    DiagEnv env;
};

// Channel and description are read back from the fake in every case, including the throwing one,
// so they must reach the library before the outcome is known.
TEST_P(CameraAnswerTest, EmptyAnswerMeansFound) {
    const CameraCase& c = GetParam();
    FakeLibrary library("all", "Camera");
    library.SetAnswer(c.answer);
    // The bool converts to the int kind: true becomes 1, a std::runtime_error.
    library.SetThrow(c.throws);
    CameraDiags camera;
    EXPECT_EQ(camera.GetLastCode(), 253001);
    EXPECT_EQ(camera.RunCameraConnectivityTest(3, WTEXT("USB Cam")), c.code);
    EXPECT_EQ(Response(camera), c.response);
    EXPECT_EQ(library.Get<int32_t (*)()>("FakeCameraChannel")(), 3);
    EXPECT_EQ(N(library.Get<const WChar* (*)()>("FakeCameraDescription")()), "USB Cam");
}

// Null counts like an empty answer and means found, 253004. Any text becomes the reason in warning
// 753003. The throwing case also sets an empty answer, so it shows that an exception is not
// mistaken for a found camera.
INSTANTIATE_TEST_SUITE_P(Answers, CameraAnswerTest, ::testing::Values(
    CameraCase{"empty", WTEXT(""), false, 253004, "CameraConnectivityTest run and found Camera: USB Cam"},
    CameraCase{"null", nullptr, false, 253004, "CameraConnectivityTest run and found Camera: USB Cam"},
    CameraCase{"reason", WTEXT("no device"), false, 753003, "CameraConnectivityTest run no Camera found due to no device"},
    CameraCase{"throws", WTEXT(""), true, 753003,
               "CameraConnectivityTest run no Camera found due to There is an exception to run CameraConnectivityTest."}));

// One exception yields two log lines, error 853002 and warning 753003. The last code must be the
// warning's.
TEST(CameraDiags, ExceptionIsLoggedAndTheWarningKept) {
    DiagEnv env;
    FakeLibrary library("all", "Camera");
    library.SetThrow(true);
    CameraDiags camera;
    camera.RunCameraConnectivityTest(3, WTEXT("Cam"));
    EXPECT_TRUE(env.Logged(853002, "error", "There is an exception to run CameraConnectivityTest!"));
    EXPECT_TRUE(env.Logged(753003, "warning",
                           "CameraConnectivityTest run no Camera found due to There is an exception to run CameraConnectivityTest."));
    EXPECT_EQ(camera.GetLastCode(), 753003);
}

// Unlike the CPU wrapper, this run replaces the constructor's text instead of appending to it, and
// reports a missing entry point with the load failure message.
TEST(CameraDiags, LoadedLibraryWithoutEntryPoint) {
    DiagEnv env;
    env.UseFakes("noentry");
    CameraDiags camera;
    EXPECT_EQ(Response(camera), "##CameraTestData::CAMERA_CONNECTIVY_TEST:##Camera Diags started.");
    EXPECT_EQ(camera.RunCameraConnectivityTest(3, WTEXT("Cam")), 853005);
    EXPECT_EQ(Response(camera), "Could not load library: OrvoMavroTestsCamera.dll");
}

TEST(CameraDiags, MissingLibrary) {
    DiagEnv env;
    env.UseFakes("none");
    CameraDiags camera;
    EXPECT_EQ(camera.GetLastCode(), 853001);
    EXPECT_EQ(Response(camera), "##CameraTestData::CAMERA_CONNECTIVY_TEST:##Could not load library: OrvoMavroTestsCamera.dll");
}

// The missing library would give 853001, but the threshold is raised before construction, so that
// error is filtered out and never becomes the last code.
TEST(CameraDiags, HiddenLinesLeaveTheLastCodeZero) {
    DiagEnv env;
    env.UseFakes("none");
    GetLogContext()->logger->SetLevelThreshold(LevelCritical);
    CameraDiags camera;
    EXPECT_EQ(camera.GetLastCode(), 0);
}

TEST(CameraDiags, ReleasesTheLibraryAfterEachWrapper) {
    DiagEnv env;
    FakeLibrary library("all", "Camera");
    // Drops the test's own hold; otherwise StillLoaded would stay true whatever the wrapper did.
    // The second round shows that the library can be loaded again after a full release.
    library.Close();
    for (int round = 0; round < 2; ++round) {
        {
            CameraDiags camera;
            EXPECT_TRUE(library.StillLoaded());
        }
        EXPECT_FALSE(library.StillLoaded());
    }
}

}  // namespace

// Requests through the built library, as a host sends them, on every
// platform (the display-dependent ones are per platform).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager_acceptance.h"

using namespace diagtest;

namespace {

// Table-driven checks of the manager's answers: a row couples one request with the return code,
// the Result text and the message it must produce, and the wrappers around Make choose how it is
// sent and what the fake test library does. Rows() builds the table, the suite instantiation turns
// each row into a test of its own, and the test body hands the row to CheckAnswer together with a
// new DiagEnv. The rows share only constant text, so they do not depend on their order. A new case
// needs a row here and no new test body.
const std::string Camera = Device + R"(,"CameraData":{"DeviceDescription":"USB Cam"})";
// Message text up to the point where the library has answered. The answer follows directly,
// without a "##" separator: with "done" the message ends in "Running CPU Speed Test.done". When
// the library reports an error number or answers null, nothing follows.
const std::string CpuRun = Pnp + "##Running CPU Speed Test.";
// Equal to Pnp because the camera request adds no "Running" step of its own; the text on the
// camera result follows the identifier directly, again without "##".
const std::string CameraRun = Pnp;

// The expected texts fix how a CPU answer is read. Equal frequencies are counted together and the
// lower one is listed first: "MHz3100 MHz2400 MHz2400" gives "2 cores at 2400MHz, 1 cores at
// 3100MHz,". Digits must follow "MHz" at once, so "MHz:2400" counts as one core at 0, and a number
// too long for an int ends at 2147483647. An answer without "MHz", or a null one, still completes
// with 250000. With several error numbers the position does not decide: "ERROR 2203 ERROR 2200" is
// answered as 2200.
std::vector<Row> Rows() {
    // Exceptions end differently per library. One from the CPU library is answered with 851008 and
    // its text, or "unknown exception" for a non-standard type; one from the camera library
    // becomes "Camera Not Detected." with a fixed reason for both kinds. The trailing 1 or 2 of
    // Cpu and Cam picks the standard or the non-standard exception. For the camera an empty
    // library answer means found, and other text is the reason it was not. The "throwing" rows run
    // without a handle of the test on the library, so an exception used after the library's
    // release would show.
    return {
        // Requests without a usable "CoreData".
        Make("no CoreData", "{}", 851005, "Error", ""),
        Make("null CoreData", R"({"CoreData":null})", 851005, "Error", ""),
        Text(Make("text that is not JSON", "not json", 851005, "Error", "")),
        Text(Make("empty object text", "{}", 851005, "Error", "")),
        Text(Make("array root", "[{\"CoreData\":{}}]", 851005, "Error", "")),
        Text(Make("deep nesting", std::string(200000, '[') + std::string(200000, ']'), 851005, "Error", "")),
        Text(Make("deep nesting inside CoreData",
                  R"({"CoreData":{"TestName":"HDDSataSmartAttributeTest","X":)" + std::string(200000, '[') +
                      std::string(200000, ']') + "}}",
                  0, "StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST", NoPnp)),
        Text(Make("unterminated nesting", std::string(200000, '['), 851005, "Error", "")),
        // A lone low surrogate trips a check inside RapidJSON: text it cannot hold.
        Text(Make("lone low surrogate in a member", R"({"a":"\udc00"})", 851005, "Error", "")),
        Text(Make("lone low surrogate as the root", R"("\udc00")", 851005, "Error", "")),
        Text(Make("lone low surrogate beside a test name",
                  R"({"CoreData":{"TestName":"HDDSataSmartAttributeTest","X":"\udc00"}})", 851005, "Error", "")),
        Text(Make("text request runs too", Request("HDDSataSmartAttributeTest"), 0,
                  "StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST", NoPnp)),
        // Test names and device identifiers.
        Make("unknown test name", Request("cpuspeedtest", Device), 851004, "Error", Pnp),
        Make("HDD stub", Request("HDDSataSmartAttributeTest"), 0, "StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST", NoPnp),
        Make("identifier with bus prefix in lower case", Request("HDDSataSmartAttributeTest", R"("DeviceID":"pci\\ven_1")"),
             0, "StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST", Start + "##PNPDeviceID:pci\\ven_1"),
        Make("identifier without instance", Request("HDDSataSmartAttributeTest", R"("DeviceID":"VEN_1")"),
             0, "StubValue - HDD_SATA_SMART_ATTRIBUTE_TEST", Start + "##Creating PNPDeviceID.##PNPDeviceID:PCI\\VEN_1\\"),
        // CPU speed test.
        Cpu(Make("CPU frequencies", Request("CPUSpeedTest", Device), 250000,
                 "Completed CPU Speed Test. 2 cores at 2400MHz, 1 cores at 3100MHz,", CpuRun + "MHz3100 MHz2400 MHz2400"),
            WTEXT("MHz3100 MHz2400 MHz2400")),
        Cpu(Make("CPU answer without MHz", Request("CPUSpeedTest", Device), 250000, "Completed CPU Speed Test.", CpuRun + "done"),
            WTEXT("done")),
        Cpu(Make("CPU null answer", Request("CPUSpeedTest", Device), 250000, "Completed CPU Speed Test.", CpuRun), nullptr),
        Cpu(Make("CPU frequency without digits", Request("CPUSpeedTest", Device), 250000,
                 "Completed CPU Speed Test. 1 cores at 0MHz,", CpuRun + "MHz:2400"),
            WTEXT("MHz:2400")),
        Cpu(Make("CPU frequency too long", Request("CPUSpeedTest", Device), 250000,
                 "Completed CPU Speed Test. 1 cores at 2147483647MHz,", CpuRun + "MHz99999999999999999999"),
            WTEXT("MHz99999999999999999999")),
        Cpu(Make("CPU error precedence", Request("CPUSpeedTest", Device), 850200, "ERROR: Unknown error creating thread", CpuRun),
            WTEXT("ERROR 2203 ERROR 2200")),
        Cpu(Make("CPU tick count", Request("CPUSpeedTest", Device), 850201, "ERROR: Unknown error retrieving tick count", CpuRun),
            WTEXT("ERROR 2201")),
        Cpu(Make("CPU ticks per second", Request("CPUSpeedTest", Device), 850202, "ERROR: Unknown error retrieving ticks/second",
                 CpuRun),
            WTEXT("ERROR 2202")),
        Cpu(Make("CPU too many cores", Request("CPUSpeedTest", Device), 750203, "WARNING: Too many cores passed in", CpuRun),
            WTEXT("ERROR 2203")),
        // An exception from a test library ends in an answer, and the library
        // is released after it.
        Cpu(Make("CPU library throws", Request("CPUSpeedTest", Device), 851008, "Error",
                 CpuRun + "##ERROR: fake test library failure"),
            WTEXT(""), 1),
        Variant(Make("CPU library throws while only the manager holds it", Request("CPUSpeedTest", Device), 851008,
                     "Error", CpuRun + "##ERROR: fake test library failure"),
                "throwing"),
        Cpu(Make("CPU library throws a non-standard exception", Request("CPUSpeedTest", Device), 851008, "Error",
                 CpuRun + "##ERROR: unknown exception"),
            WTEXT(""), 2),
        Variant(Make("CPU entry point missing", Request("CPUSpeedTest", Device), 850002,
                     "Cannot load the CpuSpeedTestFunc from the dll!", CpuRun),
                "noentry"),
        Variant(Make("CPU library missing", Request("CPUSpeedTest", Device), 851003, "Error",
                     Pnp + "##ERROR: Could not load test library!"),
                "none"),
        // Camera connectivity test.
        Cam(Make("camera found", Request("CameraConnectivityTest", Camera), 253004, "Camera Detected",
                 CameraRun + "CameraConnectivityTest run and found Camera: USB Cam"),
            WTEXT("")),
        Cam(Make("camera not found", Request("CameraConnectivityTest", Camera), 753003, "Camera Not Detected.",
                 CameraRun + "CameraConnectivityTest run no Camera found due to no device"),
            WTEXT("no device")),
        Cam(Make("camera library throws", Request("CameraConnectivityTest", Camera), 753003, "Camera Not Detected.",
                 CameraRun + "CameraConnectivityTest run no Camera found due to There is an exception to run "
                             "CameraConnectivityTest."),
            WTEXT(""), 1),
        Variant(Make("camera library throws while only the manager holds it", Request("CameraConnectivityTest", Camera),
                     753003, "Camera Not Detected.",
                     CameraRun + "CameraConnectivityTest run no Camera found due to There is an exception to run "
                                 "CameraConnectivityTest."),
                "throwing"),
        Cam(Make("camera library throws a non-standard exception", Request("CameraConnectivityTest", Camera), 753003,
                 "Camera Not Detected.",
                 CameraRun + "CameraConnectivityTest run no Camera found due to There is an exception to run "
                             "CameraConnectivityTest."),
            WTEXT(""), 2),
        Cam(Make("camera description directly in DeviceInfo",
                 Request("CameraConnectivityTest", Device + R"(,"DeviceDescription":"Direct")"), 253004, "Camera Detected",
                 CameraRun + "CameraConnectivityTest run and found Camera: Direct"),
            WTEXT("")),
        Variant(Make("camera entry point missing", Request("CameraConnectivityTest", Camera), 853005,
                     "ERROR in Camera detection process!", CameraRun + "Could not load library: OrvoMavroTestsCamera.dll"),
                "noentry"),
        Make("camera without description", Request("CameraConnectivityTest", Device), 751006, "Warning: No device description.",
             Pnp + "##No device description of camera to detect."),
        Variant(Make("camera library missing", Request("CameraConnectivityTest", Camera), 851007, "Error",
                     Pnp + "##ERROR: Could not load test library!"),
                "none"),
        Variant(Make("video library missing", Request("VideoMemoryTest", Device), 851002, "Error",
                     Pnp + "##ERROR: Could not load test library!##VideoTestData::VIDEO_MEMORY_TEST:"
                           "##Could not load library: OrvoMavroTestsVideo.dll."),
                "none"),
    };
}

// Has no members: the environment is made in the test body, so it is gone again before the next
// row runs.
class ManagerAcceptanceTest : public ::testing::TestWithParam<Row> {};

// One body serves the whole table, so a row must hold everything its check needs. The environment
// is built before the check and outlives it.
TEST_P(ManagerAcceptanceTest, AnswersAsTheProductDoes) {
    DiagEnv env;
    CheckAnswer(GetParam(), env);
}

// GoogleTest accepts only letters, digits and underscores in parameter names and stops on
// duplicates, so the row names, which contain spaces, pass through RowTestName first. Give a new
// row a name that stays different from the others after that change.
INSTANTIATE_TEST_SUITE_P(Requests, ManagerAcceptanceTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return RowTestName(info.param.name); });

}  // namespace

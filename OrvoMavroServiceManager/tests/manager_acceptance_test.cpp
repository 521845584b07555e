// Requests through the built library, as a host sends them: each row sets up
// the fake test libraries (and the display tree) and checks the return
// value, "Result" and "ReturnMessage" of the answer.
#include <gtest/gtest.h>

#include <string>

#include "diag_test_support.h"
#include "drm_tree.h"
#include "manager_host.h"

using namespace diagtest;

namespace {

enum class Display { None, OneOfTwo, NoneConnected, NoModes };

struct Row {
    const char* name;
    std::string request;
    bool asText = false;  // through CallingTestLayerMessage
    const char* variant = "all";
    const char16_t* cpuAnswer = u"";
    const char16_t* cameraAnswer = u"";
    bool cameraThrows = false;
    bool cpuThrows = false;
    Display display = Display::None;
    int32_t code = 0;
    std::string result;
    std::string returnMessage;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::string Start = "##Starting CallingTestLayer";
const std::string NoPnp = Start + "##Creating PNPDeviceID.##PNPDeviceID:";
const std::string Device = R"("DeviceID":"VEN_8086&DEV_1111","DeviceInstanceID":"3&abc")";
const std::string Pnp = Start + "##Creating PNPDeviceID.##PNPDeviceID:PCI\\VEN_8086&DEV_1111\\3&abc";
const std::string Camera = Device + R"(,"CameraData":{"DeviceDescription":"USB Cam"})";
const std::string CpuRun = Pnp + "##Running CPU Speed Test.";
const std::string CameraRun = Pnp;
const std::string VideoRun = Pnp + "##Running Video Memory Test.##RunVideoMemoryTest##Found: 2 adapters.";
const std::string VideoFound = VideoRun + "##Found: 1 displays.##Found adapter: \\\\.\\DISPLAY1##Found: 3 displaySettings.";

Row Make(const char* name, std::string request, int32_t code, std::string result, std::string message) {
    Row row;
    row.name = name;
    row.request = std::move(request);
    row.code = code;
    row.result = std::move(result);
    row.returnMessage = std::move(message);
    return row;
}

Row Text(Row row) { row.asText = true; return row; }
Row Variant(Row row, const char* variant) { row.variant = variant; return row; }
Row Cpu(Row row, const char16_t* answer, bool throws = false) { row.cpuAnswer = answer; row.cpuThrows = throws; return row; }
Row Cam(Row row, const char16_t* answer, bool throws = false) { row.cameraAnswer = answer; row.cameraThrows = throws; return row; }
Row Screen(Row row, Display display) { row.display = display; return row; }

std::vector<Row> Rows() {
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
            u"MHz3100 MHz2400 MHz2400"),
        Cpu(Make("CPU answer without MHz", Request("CPUSpeedTest", Device), 250000, "Completed CPU Speed Test.", CpuRun + "done"),
            u"done"),
        Cpu(Make("CPU null answer", Request("CPUSpeedTest", Device), 250000, "Completed CPU Speed Test.", CpuRun), nullptr),
        Cpu(Make("CPU frequency without digits", Request("CPUSpeedTest", Device), 250000,
                 "Completed CPU Speed Test. 1 cores at 0MHz,", CpuRun + "MHz:2400"),
            u"MHz:2400"),
        Cpu(Make("CPU frequency too long", Request("CPUSpeedTest", Device), 250000,
                 "Completed CPU Speed Test. 1 cores at 2147483647MHz,", CpuRun + "MHz99999999999999999999"),
            u"MHz99999999999999999999"),
        Cpu(Make("CPU error precedence", Request("CPUSpeedTest", Device), 850200, "ERROR: Unknown error creating thread", CpuRun),
            u"ERROR 2203 ERROR 2200"),
        Cpu(Make("CPU tick count", Request("CPUSpeedTest", Device), 850201, "ERROR: Unknown error retrieving tick count", CpuRun),
            u"ERROR 2201"),
        Cpu(Make("CPU ticks per second", Request("CPUSpeedTest", Device), 850202, "ERROR: Unknown error retrieving ticks/second",
                 CpuRun),
            u"ERROR 2202"),
        Cpu(Make("CPU too many cores", Request("CPUSpeedTest", Device), 750203, "WARNING: Too many cores passed in", CpuRun),
            u"ERROR 2203"),
        Cpu(Make("CPU library throws", Request("CPUSpeedTest", Device), 851008, "Error",
                 CpuRun + "##ERROR: fake test library failure"),
            u"", true),
        Variant(Make("CPU entry point missing", Request("CPUSpeedTest", Device), 850002,
                     "Cannot load the CpuSpeedTestFunc from the dll!", CpuRun),
                "noentry"),
        Variant(Make("CPU library missing", Request("CPUSpeedTest", Device), 851003, "Error",
                     Pnp + "##ERROR: Could not load test library!"),
                "none"),
        // Camera connectivity test.
        Cam(Make("camera found", Request("CameraConnectivityTest", Camera), 253004, "Camera Detected",
                 CameraRun + "CameraConnectivityTest run and found Camera: USB Cam"),
            u""),
        Cam(Make("camera not found", Request("CameraConnectivityTest", Camera), 753003, "Camera Not Detected.",
                 CameraRun + "CameraConnectivityTest run no Camera found due to no device"),
            u"no device"),
        Cam(Make("camera library throws", Request("CameraConnectivityTest", Camera), 753003, "Camera Not Detected.",
                 CameraRun + "CameraConnectivityTest run no Camera found due to There is an exception to run "
                             "CameraConnectivityTest."),
            u"", true),
        Cam(Make("camera description directly in DeviceInfo",
                 Request("CameraConnectivityTest", Device + R"(,"DeviceDescription":"Direct")"), 253004, "Camera Detected",
                 CameraRun + "CameraConnectivityTest run and found Camera: Direct"),
            u""),
        Variant(Make("camera entry point missing", Request("CameraConnectivityTest", Camera), 853005,
                     "ERROR in Camera detection process!", CameraRun + "Could not load library: OrvoMavroTestsCamera.dll"),
                "noentry"),
        Make("camera without description", Request("CameraConnectivityTest", Device), 751006, "Warning: No device description.",
             Pnp + "##No device description of camera to detect."),
        Variant(Make("camera library missing", Request("CameraConnectivityTest", Camera), 851007, "Error",
                     Pnp + "##ERROR: Could not load test library!"),
                "none"),
        // Video memory test on a DRM tree.
        Screen(Make("video on one display of two adapters", Request("VideoMemoryTest", Device), 252001,
                    "Completed Video Memory Test", VideoFound + "##VRAM OK"),
               Display::OneOfTwo),
        Screen(Make("video without displays", Request("VideoMemoryTest", Device), 752001, "Completed Video Memory Test",
                    VideoRun + "##Found: 0 displays.##No displays on this adapter"),
               Display::NoneConnected),
        Screen(Make("video without modes", Request("VideoMemoryTest", Device), 852004, "Completed Video Memory Test",
                    VideoRun + "##Found: 1 displays.##Found adapter: \\\\.\\DISPLAY1##Found: 0 displaySettings."
                               "##Cannot get settings for this adapter!"),
               Display::NoModes),
        Make("video without DRM folder", Request("VideoMemoryTest", Device), 752001, "Completed Video Memory Test",
             Pnp + "##Running Video Memory Test.##RunVideoMemoryTest##Found: 0 adapters.##Found: 0 displays."
                   "##No displays on this adapter"),
        Screen(Variant(Make("video entry point missing", Request("VideoMemoryTest", Device), 852003,
                            "Completed Video Memory Test",
                            VideoFound + "##Cannot load the VideoMemoryTestFunc from the dll!"),
                       "noentry"),
               Display::OneOfTwo),
        Variant(Make("video library missing", Request("VideoMemoryTest", Device), 851002, "Error",
                     Pnp + "##ERROR: Could not load test library!##VideoTestData::VIDEO_MEMORY_TEST:"
                           "##Could not load library: OrvoMavroTestsVideo.dll."),
                "none"),
    };
}

void BuildDisplay(DrmTree& tree, Display display) {
    tree.AddCard(0, "0x8086", "0x1111");
    switch (display) {
    case Display::OneOfTwo:
        tree.AddConnector("card0-DP-1", "connected", "1920x1080\n1280x720\n800x600\n", "enabled");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    case Display::NoneConnected:
        tree.AddConnector("card0-DP-1", "disconnected", "");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    case Display::NoModes:
        tree.AddConnector("card0-DP-1", "connected", "", "enabled");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    case Display::None:
        break;
    }
}

class ManagerAcceptanceTest : public ::testing::TestWithParam<Row> {};

TEST_P(ManagerAcceptanceTest, AnswersAsTheProductDoes) {
    const Row& row = GetParam();
    DiagEnv env;
    env.UseFakes(row.variant);
    std::unique_ptr<DrmTree> tree;
    if (row.display != Display::None) {
        tree = std::make_unique<DrmTree>();
        BuildDisplay(*tree, row.display);
    }
    FakeLibrary cpu(row.variant, "CPU");
    FakeLibrary camera(row.variant, "Camera");
    FakeLibrary video(row.variant, "Video");
    if (std::string(row.variant) == "all") {
        cpu.SetAnswer(row.cpuAnswer);
        cpu.SetThrow(row.cpuThrows);
        camera.SetAnswer(row.cameraAnswer);
        camera.SetThrow(row.cameraThrows);
        video.SetAnswer(u"##VRAM OK");
    }

    ManagerHost host;
    ASSERT_TRUE(host.Loaded());
    WDocument response;
    response.SetObject();
    const int32_t code = row.asText ? host.CallText(row.request, response) : host.Call(row.request, response);

    EXPECT_EQ(code, row.code);
    const WValue* core = ResponseCore(response);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(ResponseCode(response), row.code);
    EXPECT_EQ(TextOf(*core, "Result"), row.result);
    EXPECT_EQ(TextOf(*core, "ReturnMessage"), row.returnMessage);
    EXPECT_EQ(response.MemberCount(), 1u);

    // Every test library is released when the request ends.
    cpu.Close();
    camera.Close();
    video.Close();
    EXPECT_FALSE(cpu.StillLoaded());
    EXPECT_FALSE(camera.StillLoaded());
    EXPECT_FALSE(video.StillLoaded());
}

INSTANTIATE_TEST_SUITE_P(Requests, ManagerAcceptanceTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace

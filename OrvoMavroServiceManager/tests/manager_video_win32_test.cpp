// The video memory request through the built library over the system's real
// display calls. Headless Wine shows one adapter, "\\.\DISPLAY1" at
// 1024x768; the expected texts come from asking the system directly.
#include <gtest/gtest.h>

#include <string>

#include "display_win32.h"
#include "manager_acceptance.h"

using namespace diagtest;

namespace {

// Response of the steps up to the call of the library, for a request
// without a device identifier (every adapter matches).
std::string StepsUpToTheLibrary(const SystemDisplay& system) {
    // The pieces must stay in the order in which the steps run, since the texts are compared as a
    // whole. The nouns do not change with the count: one adapter gives "##Found: 1 adapters." The
    // adapter name and the three counts come from the system, so the test fits other displays too.
    return NoPnp + "##Running Video Memory Test.##RunVideoMemoryTest##Found: " + std::to_string(system.adapters) +
           " adapters.##Found: " + std::to_string(system.monitors) + " displays.##Found adapter: " +
           Narrow(system.adapter) + "##Found: " + std::to_string(system.modes) + " displaySettings.";
}

TEST(VideoOnTheSystemDisplay, AdapterAndItsCurrentModeReachTheLibrary) {
    const SystemDisplay system = AskTheSystem();
    // Without an adapter there is no expected text to build, so the test stops here.
    ASSERT_FALSE(system.adapter.empty());
    DiagEnv env;
    FakeLibrary video("all", "Video");
    // Makes the fake answer with the adapter and mode it was called with, which is how the message
    // below can prove that both arrived unchanged.
    video.Get<void (*)(int)>("FakeVideoEcho")(1);
    ManagerHost host(env);
    WDocument response;
    EXPECT_EQ(host.Call(Request("VideoMemoryTest"), response), 252001);
    // Written as width, "x" and height, for example "1024x768".
    const std::string mode = std::to_string(system.width) + "x" + std::to_string(system.height);
    EXPECT_EQ(TextOf(*ResponseCore(response), "ReturnMessage"),
              StepsUpToTheLibrary(system) + "##Adapter:" + Narrow(system.adapter) + " Mode:" + mode);
    EXPECT_EQ(TextOf(*ResponseCore(response), "Result"), "Completed Video Memory Test");
}

TEST(VideoOnTheSystemDisplay, RequestNamesTheAdapterByItsDeviceIdentifier) {
    const SystemDisplay system = AskTheSystem();
    // The request below relies on an identifier that carries its bus prefix.
    ASSERT_NE(system.deviceId.find(L"PCI\\"), std::wstring::npos) << Narrow(system.deviceId);
    DiagEnv env;
    ManagerHost host(env);
    WDocument response;
    std::string escaped;
    // Doubles each backslash, because the identifier is placed inside a JSON string: PCI\VEN_1 is
    // sent as PCI\\VEN_1 and read back as the original.
    for (char c : Narrow(system.deviceId)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(host.Call(Request("VideoMemoryTest", R"("DeviceID":")" + escaped + "\""), response), 252001);
    EXPECT_NE(TextOf(*ResponseCore(response), "ReturnMessage").find("##Found adapter: " + Narrow(system.adapter)),
              std::string::npos);

    // An identifier that no adapter has is answered with a warning code. The response is reused,
    // and only the return value is checked.
    EXPECT_EQ(host.Call(Request("VideoMemoryTest", R"("DeviceID":"PCI\\VEN_FFFF&DEV_FFFF")"), response), 752001);
}

// Holds only the end of the expected message. The part before it depends on the display and is put
// together when the test runs.
struct VideoRow {
    const char* name;
    const char* variant;
    // 0 for no exception set by the test, 1 for a standard one, 2 for a non-standard one.
    int throws;
    int32_t code;
    const char* result;
    const char* tail;         // after the steps up to the library
    bool stopsBeforeTheSteps;  // the answer ends before the wrapper's response
};

// GoogleTest finds this through the type's namespace; without it a failing row would be shown as
// raw bytes.
void PrintTo(const VideoRow& row, std::ostream* os) { *os << row.name; }

class VideoFailureTest : public ::testing::TestWithParam<VideoRow> {};

TEST_P(VideoFailureTest, AnswersAndReleasesTheLibrary) {
    const VideoRow& v = GetParam();
    const SystemDisplay system = AskTheSystem();
    // A non-standard exception passes the video wrapper, so its collected steps are missing and
    // the manager's own text comes directly before the tail. In the other rows the wrapper returns
    // its response with the steps in it.
    const std::string message = v.stopsBeforeTheSteps ? NoPnp + "##Running Video Memory Test." + v.tail
                                                      : StepsUpToTheLibrary(system) + v.tail;
    DiagEnv env;
    CheckAnswer(VideoThrows(Variant(Make(v.name, Request("VideoMemoryTest"), v.code, v.result, message), v.variant),
                            v.throws),
                env);
}

// The Result text is "Completed Video Memory Test" even for 852005 and 852003, so the return code
// is what tells these failures from a success.
INSTANTIATE_TEST_SUITE_P(Video, VideoFailureTest, ::testing::Values(
    VideoRow{"library throws", "all", 1, 852005, "Completed Video Memory Test", "##Mode Array is empty!", false},
    VideoRow{"library throws while only the manager holds it", "throwing", 0, 852005, "Completed Video Memory Test",
             "##Mode Array is empty!", false},
    VideoRow{"library throws a non-standard exception", "all", 2, 851008, "Error", "##ERROR: unknown exception", true},
    VideoRow{"entry point missing", "noentry", 0, 852003, "Completed Video Memory Test",
             "##Cannot load the VideoMemoryTestFunc from the dll!", false}),
    [](const ::testing::TestParamInfo<VideoRow>& info) { return RowTestName(info.param.name); });

}  // namespace

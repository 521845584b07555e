// The exported entry points through the built library: response documents,
// unusual arguments, help text, log file name, log lines and codes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diag_test_support.h"
#include "manager_host.h"

using namespace diagtest;

namespace {

// Calls the exported functions of the loaded library and checks what a host can observe: return
// codes, the members of the response document, returned strings and log lines. The fixture sets up
// the environment first and then the host, whose log is pointed into that environment. A request
// appends a "CoreData" to the response, and ResponseCore reads the last one, so a test can reuse
// one document for several calls. The log file name, the log threshold and the last written code
// live in the library and outlast a call, so the order of calls within a test matters.
const std::string Device = R"("DeviceID":"VEN_8086&DEV_1111","DeviceInstanceID":"3&abc")";

// Keeps document order and repeated names, so comparing with a list checks order and duplicates
// too. The value must be an object, since RapidJSON asserts on member iteration over anything
// else.
std::vector<std::string> MemberNames(const WValue& object) {
    std::vector<std::string> names;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) names.push_back(N(it->name.GetString()));
    return names;
}

class EntryPointTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, which would otherwise call through
    // null function pointers when the library did not load.
    void SetUp() override { ASSERT_TRUE(host.Loaded()); }

    // Must stay above host: members are built in declaration order and host takes env in its
    // initializer. On the way out the host goes first, so the library is let go while its
    // environment still exists.
    DiagEnv env;
    ManagerHost host{env};
};

TEST_F(EntryPointTest, ResponseRootKeepsItsMembersAndGetsCoreDataAppended) {
    WDocument response;
    // The root already has a "CoreData", and a string at that. The answer is added behind it
    // instead of replacing it, hence the name twice in the list below.
    response.Parse(WTEXT("{\"Host\":1,\"CoreData\":\"old\"}"));
    EXPECT_EQ(host.Call(Request("HDDSataSmartAttributeTest"), response), 0);
    EXPECT_EQ(MemberNames(response), (std::vector<std::string>{"Host", "CoreData", "CoreData"}));
    const WValue* core = ResponseCore(response);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(MemberNames(*core), (std::vector<std::string>{"TimeStamp", "TestName", "TestID", "TestVersion", "ReturnCode",
                                                            "ReturnMessage", "Result", "DeviceInfo", "SoftwareInfo"}));
    // The stub keeps the request's time stamp.
    EXPECT_EQ(TextOf(*core, "TimeStamp"), "host time");
    // The request has no DeviceInfo at all, yet the answer carries one with these three members
    // and without camera or video data.
    EXPECT_EQ(MemberNames(*Member(*core, "DeviceInfo")),
              (std::vector<std::string>{"DeviceID", "DeviceInstanceID", "DeviceName"}));
}

TEST_F(EntryPointTest, VideoDataInTheResponseRootAddsItToDeviceInfo) {
    WDocument response;
    // The member only has to be present in the response root to ask for video data; its value is
    // empty, and the resolution in the answer comes from the request.
    response.Parse(WTEXT("{\"VideoData\":{}}"));
    host.Call(R"({"CoreData":{"TestName":"none","DeviceInfo":{"VideoData":{"DesiredResolution":"1024x768"}}}})", response);
    const WValue* deviceInfo = Member(*ResponseCore(response), "DeviceInfo");
    ASSERT_NE(deviceInfo, nullptr);
    const WValue* videoData = Member(*deviceInfo, "VideoData");
    ASSERT_NE(videoData, nullptr);
    EXPECT_EQ(TextOf(*videoData, "DesiredResolution"), "1024x768");
    // Neither the response root nor the request has camera data, so none is added.
    EXPECT_EQ(Member(*deviceInfo, "CameraData"), nullptr);
}

TEST_F(EntryPointTest, TextRequestReplacesTheResponseRoot) {
    WDocument response;
    // Unlike a document request, a text request drops what the root held: "Host" is gone
    // afterwards and only the new "CoreData" remains.
    response.Parse(WTEXT("{\"Host\":1}"));
    EXPECT_EQ(host.CallText("{}", response), 851005);
    EXPECT_EQ(MemberNames(response), std::vector<std::string>{"CoreData"});
    const std::string stamp = TextOf(*ResponseCore(response), "TimeStamp");
    // The request brings no time stamp, so the library supplies one. Its text depends on the
    // clock, so just the length is checked.
    EXPECT_EQ(stamp.size(), 24u) << stamp;
}

TEST_F(EntryPointTest, NullAndUnusableArgumentsAreAnsweredWithMissingData) {
    WDocument response;
    response.SetObject();
    // Without a request the answer is still written to the response, not only returned.
    EXPECT_EQ(host.callingTestLayer(0, nullptr, &response), 851005);
    EXPECT_EQ(TextOf(*ResponseCore(response), "Result"), "Error");

    WDocument request;
    request.Parse(WTEXT("{\"CoreData\":{\"TestName\":\"HDDSataSmartAttributeTest\"}}"));
    // This request is valid and succeeds further down; here the missing response alone leads to
    // 851005, and the return value is all the host gets.
    EXPECT_EQ(host.callingTestLayer(0, &request, nullptr), 851005);
    EXPECT_EQ(host.callingTestLayerMessage(0, WTEXT("{}"), nullptr), 851005);

    // A new RapidJSON document has a null root. The call turns it into an object holding the
    // answer, even though the text pointer is null.
    WDocument fromNullText;
    EXPECT_EQ(host.callingTestLayerMessage(0, nullptr, &fromNullText), 851005);
    EXPECT_EQ(MemberNames(fromNullText), std::vector<std::string>{"CoreData"});

    // A root that is not an object is left alone; an empty document is one.
    WDocument array;
    array.Parse(WTEXT("[1]"));
    EXPECT_EQ(host.callingTestLayer(0, &request, &array), 851005);
    ASSERT_TRUE(array.IsArray());
    EXPECT_EQ(array.Size(), 1u);
    WDocument empty;
    EXPECT_EQ(host.callingTestLayer(0, &request, &empty), 0);
    EXPECT_EQ(MemberNames(empty), std::vector<std::string>{"CoreData"});
}

TEST_F(EntryPointTest, LoneSurrogateUnitsInARequestDocumentTravelAsTheyAre) {
    // JSON text cannot carry them, but a host can build them into a document.
    const WChar lone[] = {0xDC00, u'x', 0};
    WDocument request;
    // Parsed with empty strings first, so that the members exist for operator[] below; the lone
    // unit is then put in with SetString, which copies it into the request's allocator.
    request.Parse(WTEXT("{\"CoreData\":{\"TestName\":\"\",\"DeviceInfo\":{\"DeviceID\":\"\"}}}"));
    request[WTEXT("CoreData")][WTEXT("TestName")].SetString(lone, request.GetAllocator());
    request[WTEXT("CoreData")][WTEXT("DeviceInfo")][WTEXT("DeviceID")].SetString(lone, request.GetAllocator());
    WDocument response;
    response.SetObject();
    EXPECT_EQ(host.callingTestLayer(0, &request, &response), 851004);
    const WValue* core = ResponseCore(response);
    ASSERT_NE(core, nullptr);
    // Compared as wide strings, because a lone surrogate has no valid UTF-8 form to narrow to. The
    // identifier has no bus prefix, so the message shows it behind "PCI\".
    EXPECT_EQ(WString(Member(*core, "TestName")->GetString()), WString(lone));
    EXPECT_NE(WString(Member(*core, "ReturnMessage")->GetString()).find(WTEXT("PCI\\") + WString(lone)), WString::npos);
}

TEST_F(EntryPointTest, HelpTextIsANewCopyEachTime) {
    const char* expected =
        "OrvoMavroServiceManager.DLL contains the following APIs:\r\nchar* GetHelp()\r\n   -- This returns this string.\r\n";
    char* first = host.getHelp();
    char* second = host.getHelp();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, expected);
    EXPECT_STREQ(second, expected);
    // Both copies are still alive here. Freeing the first before asking for the second could give
    // the same address twice and prove nothing.
    EXPECT_NE(first, second);
    // The caller owns each copy and must free it with the array form of delete.
    delete[] first;
    delete[] second;
}

TEST_F(EntryPointTest, LogFileNameCanBeChangedForLaterRequests) {
    EXPECT_EQ(host.LogFileName(), env.LogFile().string());
    // A null or an empty name leaves the current file in use.
    host.setLogFileName(nullptr);
    EXPECT_EQ(host.LogFileName(), env.LogFile().string());
    host.setLogFileName("");
    EXPECT_EQ(host.LogFileName(), env.LogFile().string());

    const std::filesystem::path other = env.Root() / "other";
    std::filesystem::create_directories(other);
    // The extension is replaced, not appended: "trace.txt" becomes "trace.LOG" in the same folder.
    host.setLogFileName((other / "trace.txt").string().c_str());
    EXPECT_EQ(host.LogFileName(), (other / "trace.LOG").string());

    WDocument response;
    response.SetObject();
    // The test's own handle refers to the same loaded library the manager will use, so the answer
    // set here is the one the request gets.
    FakeLibrary cpu("all", "CPU");
    cpu.SetAnswer(WTEXT("MHz100"));
    host.Call(Request("CPUSpeedTest"), response);
    // Read directly, because env looks in its own log file. Binary mode keeps the "\r\n" line ends
    // unchanged for the comparison.
    std::ifstream in(other / "trace.LOG", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(", 251003, normal: Running CPU speed test, [ORVO_MAVRO_SVC_MGR]\r\n"), std::string::npos) << text;
    // The line of the CPU wrapper goes to the new file too, and the check after it shows that it
    // did not also land in the old one.
    EXPECT_NE(text.find(", 250001, normal: CPU Diags started., [ORVO_MAVRO_SVC_MGR::CpuDiags]\r\n"), std::string::npos);
    EXPECT_FALSE(env.Logged(250001, "normal", "CPU Diags started."));
}

TEST_F(EntryPointTest, RotationKeepsALogLeftAsideByAnEarlierProcess) {
    // A process that ended between the rotation's two moves left its log
    // aside; the next rotation must not write over it.
    const std::filesystem::path folder = env.LogFile().parent_path();
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the request runs. The block below does the same for the log before it is resized.
    std::ofstream(env.LogFile().string() + ".rotating", std::ios::binary) << "left aside";
    {
        std::ofstream log(env.LogFile(), std::ios::binary);
        log << "full log";
    }
    // Extends the eight written bytes to a size at which the next request rotates the log. The
    // same size identifies the file afterwards.
    std::filesystem::resize_file(env.LogFile(), 5000001);

    WDocument response;
    response.SetObject();
    host.Call(Request("HDDSataSmartAttributeTest"), response);

    bool leftAside = false;
    bool full = false;
    // Searches the whole folder by content, so the test does not depend on the names rotation
    // gives to the files it moves.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string start(10, '\0');
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        leftAside = leftAside || start == "left aside";
        // "full log" has eight characters, so the two padding bytes read after it are cut off
        // first. The exact size shows that nothing was appended to the full log before it was
        // moved.
        full = full || (start.substr(0, 8) == "full log" && entry.file_size() == 5000001);
    }
    EXPECT_TRUE(leftAside);
    EXPECT_TRUE(full);
    EXPECT_TRUE(env.Logged(251001, "normal", "Checking for 'CoreData'"));
}

TEST_F(EntryPointTest, LinesAndCodesOfTheDispatch) {
    WDocument response;
    response.SetObject();
    // The calls add to one log, so each check looks for a code or text that its own request brings
    // in. A missing "CoreData" warns with 751005, a null one with 751004, and both end in 851005.
    host.Call("{}", response);
    EXPECT_TRUE(env.Logged(251001, "normal", "Checking for 'CoreData', [ORVO_MAVRO_SVC_MGR]"));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:CoreData"));
    EXPECT_TRUE(env.Logged(851005, "error", "Error-Member Missing - MISSING DATA!"));

    host.Call(R"({"CoreData":null})", response);
    EXPECT_TRUE(env.Logged(751004, "warning", "jsonName:CoreData"));

    host.Call(Request("Nothing", Device), response);
    EXPECT_TRUE(env.Logged(851004, "error", "Error in test name!"));

    FakeLibrary cpu("all", "CPU");
    cpu.SetAnswer(WTEXT("MHz1"));
    host.Call(Request("CPUSpeedTest", Device), response);
    EXPECT_TRUE(env.Logged(251003, "normal", "Running CPU speed test"));
    EXPECT_TRUE(env.Logged(250000, "normal", "CPU Test completed., [ORVO_MAVRO_SVC_MGR::CpuDiags]"));

    FakeLibrary camera("all", "Camera");
    camera.SetAnswer(WTEXT(""));
    host.Call(Request("CameraConnectivityTest", Device + R"(,"DeviceDescription":"Cam")"), response);
    // The location is the bus prefix, DeviceID and DeviceInstanceID joined by backslashes: "PCI\",
    // "VEN_8086&DEV_1111", "\" and "3&abc", with "-" and the description behind it.
    EXPECT_TRUE(env.Logged(251004, "normal", "Running Camera Connectivity test at :PCI\\VEN_8086&DEV_1111\\3&abc-Cam"));
    EXPECT_TRUE(env.Logged(253004, "normal", "CameraConnectivityTest run and found Camera: Cam"));

    host.Call(Request("CameraConnectivityTest", Device), response);
    EXPECT_TRUE(env.Logged(751006, "warning", "No device description of camera to detect."));

    // The return code is left unchecked because it depends on the machine's display; the line is
    // logged in any case.
    host.Call(Request("VideoMemoryTest", Device), response);
    EXPECT_TRUE(env.Logged(251002, "normal", "Running video memory test on adapter:PCI\\VEN_8086&DEV_1111\\3&abc"));

    // Debug lines only after a text request lowered the threshold.
    EXPECT_FALSE(env.Logged(551000, "debug2", "Leaving CallingTestLayer."));
    // Must come after the check above, since a text request changes the threshold. The fake still
    // answers "MHz1", which gives the "1 cores at 1MHz," below.
    host.CallText(Request("CPUSpeedTest"), response);
    EXPECT_TRUE(env.Logged(551003, "debug2", "Test name requested:CPUSpeedTest"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "Leaving CallingTestLayer."));
    EXPECT_TRUE(env.Logged(551000, "debug2", "outGoingResult:250000"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "RunCpuSpeedTest() completed. Result: 250000"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "Result is:Completed CPU Speed Test. 1 cores at 1MHz,"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "Serialize coreOutput:{\"CoreData\":{"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "SerializeResponseData Complete."));
    // The logged name is fixed text: it ends in ".dll" on every platform, even where the file
    // opened is a ".so".
    EXPECT_TRUE(env.Logged(551002, "debug2", "Loading library: OrvoMavroTestsCpu.dll"));
    EXPECT_FALSE(env.Logged(551001, "debug3", "Entering CallingTestLayer(wchar_t*)"));
}

TEST_F(EntryPointTest, HiddenLineLeavesTheCodeOfTheLastWrittenOne) {
    WDocument response;
    response.SetObject();
    // Has to run first: its error line is written and leaves 851004 as the last code.
    EXPECT_EQ(host.Call(Request("Nothing"), response), 851004);
    // With this flag the error line of the next request is no longer written. "{}" would otherwise
    // return 851005, but the code follows written lines, so 851004 stays, in the return value and
    // in the response alike.
    env.AddFlag("critical.flg");
    EXPECT_EQ(host.Call("{}", response), 851004);
    EXPECT_EQ(ResponseCode(response), 851004);
}

TEST_F(EntryPointTest, WrapperLinesFollowTheFlagFilesBesideTheLibrary) {
    FakeLibrary cpu("all", "CPU");
    cpu.SetAnswer(WTEXT("MHz1"));
    WDocument response;
    // A text request lowers the manager's threshold to debug2 only.
    host.CallText(Request("CPUSpeedTest"), response);
    EXPECT_TRUE(env.Logged(551002, "debug2", "Loading library: OrvoMavroTestsCpu.dll"));
    EXPECT_FALSE(env.Logged(550001, "debug3", "Entering CpuDiags()"));

    // The CPU wrapper's own lines follow the flag files of the library's
    // own folder.
    env.AddFlag("debug3.flg");
    host.CallText(Request("CPUSpeedTest"), response);
    EXPECT_TRUE(env.Logged(550001, "debug3", "Entering CpuDiags()"));
    EXPECT_TRUE(env.Logged(550006, "debug2", "Calling CpuSpeedTestFunc."));
}

TEST_F(EntryPointTest, EachRequestLoadsAndReleasesItsLibrary) {
    // This handle keeps the fake loaded between the two requests, and with it the call count that
    // reaches 2.
    FakeLibrary camera("all", "Camera");
    camera.SetAnswer(WTEXT(""));
    WDocument response;
    response.SetObject();
    const std::string request = Request("CameraConnectivityTest", R"("DeviceDescription":"Cam")");
    EXPECT_EQ(host.Call(request, response), 253004);
    EXPECT_EQ(host.Call(request, response), 253004);
    EXPECT_EQ(camera.CallCount(), 2);
    EXPECT_EQ(camera.Get<int32_t (*)()>("FakeCameraChannel")(), 3);
    // The test's handle must be closed before asking. If the library were still loaded after that,
    // a request would have kept a reference.
    camera.Close();
    EXPECT_FALSE(camera.StillLoaded());
}

}  // namespace

// The "CoreData" records: what a request fills, what a response gets, and
// the log lines of both.
#include <gtest/gtest.h>

#include <string>

#include "CoreData.h"
#include "JsonHelpers.h"
#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"

using namespace ORVO_MAVRO_SVC_MGR;
using namespace diagtest;

namespace {

// Checks how a CoreData record is filled from request JSON, how it is written into a response, and
// which log lines both leave. Fill parses a request and hands its "CoreData" value to the record;
// SerializedText turns the record back into text; the tests then compare fields, text and the log
// seen through env. Tables of cases cover wrong value kinds, the sources of the camera description
// and values that are not objects. The last test needs no record and looks at ToJsonText alone.
class CoreDataTest : public ::testing::Test {
protected:
    // Many expectations below are about debug2 and debug3 lines, so the threshold must let these
    // through before a test runs.
    void SetUp() override { GetLogContext()->logger->SetLevelThreshold(LevelDebug3); }

    // Parses the text as a request root and fills a record from its "CoreData".
    void Fill(const std::string& json) {
        WString text = W(json);
        // The parser copies the strings into the document, so the local text may go when Fill
        // returns. The iterative flag keeps nesting off the call stack.
        request.Parse<rapidjson::kParseIterativeFlag>(text.c_str());
        // A failed ASSERT leaves only Fill, not the test that called it; the test's own
        // expectations still run afterwards.
        ASSERT_FALSE(request.HasParseError()) << json;
        const WValue* value = FindMember(request, WTEXT("CoreData"));
        ASSERT_NE(value, nullptr);
        core.Deserialize(*value);
    }

    // The response is more than a source of memory: members at its root decide which nested device
    // objects are written, so tests make it an object first.
    std::string SerializedText(WDocument& response) {
        WValue value = core.Serialize(response);
        return N(ToJsonText(value));
    }

    // Declared first, so it is set up before the record and torn down after it.
    DiagEnv env;
    WDocument request;
    CoreData core;
};

// The request lists its members in another order than the expected response, which shows that the
// output order is the record's own.
TEST_F(CoreDataTest, FullRequestRoundTripsInMemberOrder) {
    Fill(R"({"CoreData":{"SoftwareInfo":{"SignatureInfo":"sig","ProductName":"Host","LibraryList":"a;b",
          "VersionInfo":"1.0"},"Result":"r","ReturnMessage":"m","ReturnCode":-2147483648,
          "TestVersion":"2","TestID":"id7","TestName":"CPUSpeedTest","TimeStamp":"t0",
          "DeviceInfo":{"DeviceName":"GPU","DeviceInstanceID":"4&1","DeviceID":"VEN_8086",
          "VideoData":{"DesiredResolution":"1920x1080"},"CameraData":{"DeviceDescription":"Cam","Channel":9}}}})");

    // The smallest 32-bit value must survive both directions.
    EXPECT_EQ(core.ReturnCode, -2147483648);
    EXPECT_EQ(core.DeviceInfo->VideoData->DesiredResolution, WTEXT("1920x1080"));
    EXPECT_EQ(core.DeviceInfo->CameraData->DeviceDescription, WTEXT("Cam"));
    // The request says 9, yet the record holds 3: Channel is not taken from the request.
    EXPECT_EQ(core.DeviceInfo->CameraData->Channel, 3);

    WDocument response;
    response.SetObject();
    // VideoData and CameraData were filled but are missing here, because the response root has no
    // members of those names.
    EXPECT_EQ(SerializedText(response),
              R"({"TimeStamp":"t0","TestName":"CPUSpeedTest","TestID":"id7","TestVersion":"2",)"
              R"("ReturnCode":-2147483648,"ReturnMessage":"m","Result":"r",)"
              R"("DeviceInfo":{"DeviceID":"VEN_8086","DeviceInstanceID":"4&1","DeviceName":"GPU"},)"
              R"("SoftwareInfo":{"ProductName":"Host","LibraryList":"a;b","VersionInfo":"1.0","SignatureInfo":"sig"}})");

    EXPECT_TRUE(env.Logged(551001, "debug3", "Entering CoreData::Deserialize()"));
    EXPECT_TRUE(env.Logged(551001, "debug2", "Set ReturnCode:-2147483648"));
    EXPECT_TRUE(env.Logged(551001, "debug2", "Set DEVICE DESCRIPTION:Cam"));
    EXPECT_TRUE(env.Logged(551001, "debug2", "Set DesiredResolution:1920x1080"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "Serialize TimeStamp:t0"));
    EXPECT_TRUE(env.Logged(551000, "debug2", "Serialize Complete from:{\"TimeStamp\":\"t0\""));
}

TEST_F(CoreDataTest, EmptyRecordSerializesEveryMemberWithEmptyTexts) {
    WDocument response;
    response.SetObject();
    EXPECT_EQ(SerializedText(response),
              R"({"TimeStamp":"","TestName":"","TestID":"","TestVersion":"","ReturnCode":0,)"
              R"("ReturnMessage":"","Result":"","DeviceInfo":{"DeviceID":"","DeviceInstanceID":"",)"
              R"("DeviceName":""},"SoftwareInfo":{"ProductName":"","LibraryList":"","VersionInfo":"",)"
              R"("SignatureInfo":""}})");
    // Nothing stands between the colon and the comma, so this pins the empty value in the log
    // line.
    EXPECT_TRUE(env.Logged(551000, "debug2", "Serialize TimeStamp:, ["));
}

// The description arrives directly in DeviceInfo and leaves inside CameraData, so the output shape
// does not follow the request's.
TEST_F(CoreDataTest, ResponseRootMembersDecideTheNestedDeviceObjects) {
    Fill(R"({"CoreData":{"DeviceInfo":{"VideoData":{"DesiredResolution":"800x600"},"DeviceDescription":"Cam"}}})");
    WDocument response;
    response.SetObject();
    // The numbers 1 and 2 stand where objects might be expected: the presence of the name is what
    // counts. StringRef does not copy the name, which is fine for a literal that outlives the
    // document.
    response.AddMember(WValue(rapidjson::StringRef(WTEXT("VideoData"))), WValue(1), response.GetAllocator());
    response.AddMember(WValue(rapidjson::StringRef(WTEXT("CameraData"))), WValue(2), response.GetAllocator());
    EXPECT_EQ(N(ToJsonText(core.DeviceInfo->Serialize(response))),
              R"({"DeviceID":"","DeviceInstanceID":"","DeviceName":"",)"
              R"("VideoData":{"DesiredResolution":"800x600"},"CameraData":{"DeviceDescription":"Cam"}})");
}

// The two codes tell the cases apart: 751004 for a member that is there but null, 751005 for one
// that is absent.
TEST_F(CoreDataTest, MembersWithoutObjectsWarnAndKeepDefaults) {
    Fill(R"({"CoreData":{"DeviceInfo":null}})");
    EXPECT_TRUE(env.Logged(751004, "warning", "jsonName:DeviceInfo"));
    EXPECT_TRUE(env.Logged(551001, "debug2", "No DeviceInfo to set."));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:SoftwareInfo"));
    EXPECT_TRUE(env.Logged(551001, "debug2", "No SoftwareInfo to set."));
    EXPECT_EQ(core.DeviceInfo->DeviceID, WTEXT(""));
}

// Numbers and texts of the wrong kind are skipped without a line.
struct ValueCase {
    const char* json;
    int32_t returnCode;
    // "before" means that the request left the name untouched.
    const WChar* testName;
};

// GoogleTest finds this by the argument's type and prints the JSON for a failing case instead of
// raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.json; }

class CoreDataValueTest : public CoreDataTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(CoreDataValueTest, OnlyIntegersAndStringsAreTaken) {
    const ValueCase& c = GetParam();
    // A starting text makes a skipped member visible; with an empty one, a skipped name and a name
    // set to "" would look the same.
    core.TestName = WTEXT("before");
    Fill(c.json);
    EXPECT_EQ(core.ReturnCode, c.returnCode) << c.json;
    EXPECT_EQ(core.TestName, c.testName) << c.json;
}

// 2147483648 is one above the largest 32-bit value and is skipped, while 2147483647 is taken. 1e2
// equals 100 but its notation makes it a floating-point number, so it is skipped too. A text ends
// at its first null character, and of two members with one name the first wins.
INSTANTIATE_TEST_SUITE_P(Kinds, CoreDataValueTest,
    ::testing::Values(ValueCase{R"({"CoreData":{"ReturnCode":"5"}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"ReturnCode":5.5}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"ReturnCode":2147483648}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"ReturnCode":1e2}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"ReturnCode":2147483647}})", 2147483647, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"ReturnCode":-0}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"TestName":7}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"TestName":null}})", 0, WTEXT("before")},
                      ValueCase{R"({"CoreData":{"TestName":""}})", 0, WTEXT("")},
                      ValueCase{R"({"CoreData":{"TestName":"A\u0000B"}})", 0, WTEXT("A")},
                      ValueCase{R"({"CoreData":{"TestName":"first","TestName":"second"}})", 0, WTEXT("first")}));

// Where the camera's description comes from.
struct CameraCase {
    const char* deviceInfo;
    const WChar* description;
    // True when the log must say that no camera data was found.
    bool noCameraLine;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.deviceInfo; }

class CameraSourceTest : public CoreDataTest, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(CameraSourceTest, NestedObjectWinsOverTheDirectDescription) {
    const CameraCase& c = GetParam();
    Fill(std::string(R"({"CoreData":{"DeviceInfo":)") + c.deviceInfo + "}}");
    EXPECT_EQ(core.DeviceInfo->CameraData->DeviceDescription, c.description) << c.deviceInfo;
    // Comparing with the flag also checks that the line is absent when a source was found.
    EXPECT_EQ(env.Logged(551001, "debug2", "No CameraData to set."), c.noCameraLine) << c.deviceInfo;
    EXPECT_EQ(core.DeviceInfo->CameraData->Channel, 3);
}

// An empty CameraData object still counts as a source: it hides "Direct" and leaves the
// description empty, without the log line. A description of the wrong kind, such as 5, counts as
// no source.
INSTANTIATE_TEST_SUITE_P(Sources, CameraSourceTest,
    ::testing::Values(CameraCase{R"({"DeviceDescription":"Direct"})", WTEXT("Direct"), false},
                      CameraCase{R"({"CameraData":{"DeviceDescription":"Nested","Channel":1},"DeviceDescription":"Direct"})",
                                 WTEXT("Nested"), false},
                      CameraCase{R"({"CameraData":{},"DeviceDescription":"Direct"})", WTEXT(""), false},
                      CameraCase{R"({"DeviceDescription":5})", WTEXT(""), true},
                      CameraCase{R"({})", WTEXT(""), true}));

// With no nested object the direct description is looked up as well, so each name leaves its own
// warning.
TEST_F(CoreDataTest, DeviceInfoWithoutCameraWarnsForBothNames) {
    Fill(R"({"CoreData":{"DeviceInfo":{}}})");
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:CameraData"));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:DeviceDescription"));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:VideoData"));
}

// Values that are not objects count as objects without members: no look-up
// reads outside them.
class NonObjectTest : public CoreDataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NonObjectTest, CountsAsObjectWithoutMembers) {
    Fill(std::string(R"({"CoreData":)") + GetParam() + "}");
    EXPECT_EQ(core.TestName, WTEXT(""));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:DeviceInfo"));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:SoftwareInfo"));
}

// The parameters are pasted in as JSON source, so the string case carries its own quotes.
INSTANTIATE_TEST_SUITE_P(Kinds, NonObjectTest, ::testing::Values("\"text\"", "[1,2]", "17", "true"));

// Unlike null, an array is still handed to DeviceInfo's Deserialize, as the "Entering" line shows,
// but the DeviceID inside its element is not reached. TestName is taken all the same.
TEST_F(CoreDataTest, NestedValuesThatAreNotObjectsAreSkipped) {
    Fill(R"({"CoreData":{"DeviceInfo":[{"DeviceID":"x"}],"SoftwareInfo":"y",)"
         R"("TestName":"t"}})");
    EXPECT_EQ(core.TestName, WTEXT("t"));
    EXPECT_EQ(core.DeviceInfo->DeviceID, WTEXT(""));
    EXPECT_TRUE(env.Logged(551001, "debug3", "Entering DeviceInfo::Deserialize()"));
    EXPECT_TRUE(env.Logged(751005, "warning", "jsonName:VideoData"));
}

TEST(JsonText, IsCompactAndOwnedByTheCaller) {
    DiagEnv env;
    // Lives outside the block so that the comparison runs after the document is destroyed; a
    // result that leaned on the document's memory would not hold.
    WString text;
    {
        WDocument document;
        document.Parse(WTEXT("{ \"a\" : [ 1 , 2.5 , \"x\\u00e9\" ] ,\n \"b\" : { } , \"c\":\"\\u0000z\" }"));
        ASSERT_FALSE(document.HasParseError());
        text = ToJsonText(document);
    }
    // The spaces and the line break between tokens are gone. The escaped é comes back as the
    // character itself, whereas the null character is written as an escape again and does not cut
    // the text short.
    EXPECT_EQ(text, WTEXT("{\"a\":[1,2.5,\"x\u00e9\"],\"b\":{},\"c\":\"\\u0000z\"}"));
}

}  // namespace

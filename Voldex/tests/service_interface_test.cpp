// The plug-in as a host drives it: factory, client contexts, dispatch and
// the response text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "service_host.h"

namespace voldex_test {
namespace {

using ::testing::ElementsAre;

constexpr const char* kVoldex = "class Orvo::Trellis::Server::Services::HardDisk::Voldex";
constexpr const char* kUtilHelper = "class Orvo::Trellis::Server::Services::UtilHelper";

// A marker that is compared and never dereferenced. Being neither null nor a real text, it tells
// an output left alone from one that was set to null.
WChar* const kUntouched = reinterpret_cast<WChar*>(0x1234);

// The context is tested before anything is written or logged, so even valid arguments beside it
// leave no trace.
TEST(ServiceInterface, NullContextFailsWithoutTouchingTheOutputOrLogging) {
    ServiceHost host;
    LogCapture log;
    WChar* out = kUntouched;
    EXPECT_EQ(host.service().ExecuteCommand(nullptr, 0, WTEXT("{}"), &out, {}), ResultCode::GeneralFailure);
    EXPECT_EQ(out, kUntouched);
    EXPECT_TRUE(log.records().empty());
}

// Three calls give four records: one for the null message, one for the null outString, and two for
// the last call, where both are null. The first failed check must not cut the second short.
TEST(ServiceInterface, NullArgumentsAreEachReportedAndFail) {
    ServiceHost host;
    LogCapture log;
    WChar* out = kUntouched;
    EXPECT_EQ(host.service().ExecuteCommand(host.context(), 0, nullptr, &out, {}),
              ResultCode::GeneralFailure);
    EXPECT_EQ(out, kUntouched);
    EXPECT_EQ(host.service().ExecuteCommand(host.context(), 0, WTEXT("{}"), nullptr, {}),
              ResultCode::GeneralFailure);
    EXPECT_EQ(host.service().ExecuteCommand(host.context(), 0, nullptr, nullptr, {}),
              ResultCode::GeneralFailure);
    const std::string prefix = std::string(kUtilHelper) + ".NullChecker - ";
    EXPECT_THAT(log.Texts(), ElementsAre(prefix + "message cannot be null",
                                         prefix + "outString cannot be null",
                                         prefix + "message cannot be null",
                                         prefix + "outString cannot be null"));
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.level, Orvo::Trellis::Logging::LogLevel::Warning);
        EXPECT_EQ(record.clientId, "test-client");
    }
}

// The cases cover no value at all, two values, broken syntax and bad surrogates: a high one alone,
// a low one alone, and a high one followed by an ordinary letter. Unlike a null argument, such
// text does change the output, from the marker to null, and nothing is logged.
TEST(ServiceInterface, TextThatIsNotOneJsonValueIsInvalidJson) {
    ServiceHost host;
    LogCapture log;
    for (const char* request : {"", "   ", "{} {}", "{", "[1,]", "{\"a\":}", "nul", "{'a':1}",
                                "{\"path\":\"\\ud800\"}", "{\"path\":\"\\udc00\"}",
                                "{\"a\":\"\\udbff\\u0041\"}"}) {
        SCOPED_TRACE(request);
        const WString message = Utf16(request);
        WChar* out = kUntouched;
        EXPECT_EQ(host.service().ExecuteCommand(host.context(), 0, message.c_str(), &out, {}),
                  ResultCode::InvalidJson);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(log.records().empty());
}

// The balanced text is valid JSON, so it gets past the parser and is refused as a request, with an
// error response. The unbalanced one fails in the parser and yields no text. A parser that
// recursed once per bracket would need 200000 stack frames here.
TEST(ServiceInterface, DeepNestingIsParsedWithoutExhaustingTheStack) {
    ServiceHost host;
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Reply valid = host.Call(0, deep);
    EXPECT_EQ(valid.code, ResultCode::InvalidMessage);
    EXPECT_EQ(valid.text, ErrorResponse("Error getting Recycle Bin info", ResultCode::InvalidMessage));
    const Reply unbalanced = host.Call(0, std::string(200000, '['));
    EXPECT_EQ(unbalanced.code, ResultCode::InvalidJson);
    EXPECT_FALSE(unbalanced.hasText);
}

// The storage commands use 0 to 4, so 5 is the first number past them. Each of the five calls adds
// one record, which puts INT_MIN at index 3 and checks that its sign and all its digits are
// printed.
TEST(ServiceInterface, UnsupportedFunctionNumbersAnswerAnEmptyObject) {
    ServiceHost host;
    LogCapture log;
    for (int number : {5, -1, 100, INT_MIN, INT_MAX}) {
        const Reply reply = host.Call(number, "{\"driveLetter\":\"C\"}");
        EXPECT_EQ(reply.code, ResultCode::UnsupportedFunction);
        EXPECT_EQ(reply.text, "{}");
    }
    ASSERT_EQ(log.records().size(), 5u);
    EXPECT_EQ(log.records()[0].text,
              std::string(kVoldex) + ".ExecuteCommand - Unsupported Function call 5");
    EXPECT_EQ(log.records()[3].text,
              std::string(kVoldex) + ".ExecuteCommand - Unsupported Function call -2147483648");
    EXPECT_EQ(log.records()[0].level, Orvo::Trellis::Logging::LogLevel::Error);
}

TEST(ServiceInterface, AHandlerFailureStillHandsTheHostItsErrorResponse) {
    ServiceHost host;
    LogCapture log;
    const Reply reply = host.Call(0, "{}");
    EXPECT_EQ(reply.code, ResultCode::InvalidMessage);
    // The number is spelled out rather than taken from ErrorResponse, so a change to the value of
    // InvalidMessage shows up here.
    EXPECT_EQ(reply.text, R"({"result":{"commandResponse":{"resultMessage":"Error getting Recycle Bin info","resultCode":536870916}}})");
    EXPECT_THAT(log.Texts(),
                ElementsAre(std::string(kVoldex) + ".GetRecycleBinInfo - Error getting Recycle Bin info"));
}

TEST(ServiceInterface, TheCallbackIsNeverInvoked) {
    ServiceHost host;
    bool called = false;
    WChar* out = nullptr;
    host.service().ExecuteCommand(host.context(), 0, WTEXT("{}"), &out,
                                  [&](ResultCode, const WChar*) { called = true; });
    host.service().FreeMemory(out);
    EXPECT_FALSE(called);
}

// An identifier of 64 characters is kept whole; one of 70 loses its last six, so the z's vanish
// and 64 y's remain. A null identifier is stored as an empty one.
TEST(ServiceInterface, ClientIdentifiersAreKeptUpToSixtyFourCharacters) {
    ServiceHost host;
    struct Case {
        WString id;
        WString kept;
    };
    const WString id64(64, WChar('x'));
    const WString id70 = WString(64, WChar('y')) + WTEXT("zzzzzz");
    for (const Case& c : {Case{id64, id64}, Case{id70, WString(64, WChar('y'))},
                          Case{WTEXT("\u00e9t\u00e9"), WTEXT("\u00e9t\u00e9")}, Case{WTEXT(""), WTEXT("")}}) {
        ClientContext* context = nullptr;
        ASSERT_EQ(host.service().CreateClientContext(c.id.c_str(), &context), ResultCode::Success);
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(WString(context->clientId), c.kept);
        // A new capture for each case keeps the count below at one.
        LogCapture log;
        WChar* out = nullptr;
        // Function 9 is unsupported, which makes it a simple way to get exactly one record
        // carrying the context's identifier.
        host.service().ExecuteCommand(context, 9, WTEXT("{}"), &out, {});
        host.service().FreeMemory(out);
        ASSERT_EQ(log.records().size(), 1u);
        // The log holds the identifier as UTF-8, so the wide form that was kept is converted
        // before comparing.
        EXPECT_EQ(log.records()[0].clientId, Utf8(c.kept));
        EXPECT_EQ(host.service().ReleaseClientContext(&context), ResultCode::Success);
    }
    ClientContext* context = nullptr;
    ASSERT_EQ(host.service().CreateClientContext(nullptr, &context), ResultCode::Success);
    EXPECT_EQ(WString(context->clientId), WTEXT(""));
    host.service().ReleaseClientContext(&context);
}

// Release accepts both a null address and the address of a null context. CreateClientContext
// succeeds even when it has nowhere to put its result.
TEST(ServiceInterface, NullAddressesAreAcceptedQuietly) {
    ServiceHost host;
    EXPECT_EQ(host.service().CreateClientContext(WTEXT("id"), nullptr), ResultCode::Success);
    EXPECT_EQ(host.service().ReleaseClientContext(nullptr), ResultCode::Success);
    ClientContext* none = nullptr;
    EXPECT_EQ(host.service().ReleaseClientContext(&none), ResultCode::Success);
    host.service().FreeMemory(nullptr);
}

// The calls go through the interface's own declarations, so a member added or moved on one side
// only would send them to the wrong function.
TEST(ServiceInterface, BaseOperationsKeepTheirPlaceInTheInterface) {
    ServiceHost host;
    host.service().OnServiceStart();
    host.service().OnSessionChange(1, 2);
    host.service().OnServiceStop();
    host.service().OnUnload();
    EXPECT_TRUE(host.service().CanUnload());
    // Dispatch still works after them: the table above them is intact.
    EXPECT_EQ(host.Call(7, "{}").code, ResultCode::UnsupportedFunction);
}

}  // namespace
}  // namespace voldex_test

// The trace logging library renders Windows-style wide formats with typed
// arguments and never lets a bad format or argument hurt its caller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service_host.h"
#include "trace_logger.h"

namespace voldex_test {
namespace {

using namespace Orvo::Trellis::Logging;

TEST(TraceLogger, RendersFormatsTheWindowsWay) {
    LogCapture log;
    TraceLogger* logger = LogManager::GetLogger();
    // Repeated calls must give one and the same logger; a difference ends the test here.
    ASSERT_EQ(logger, LogManager::GetLogger());
    // In these wide formats %S takes narrow text and %s wide text, so the class and operation
    // names are passed as narrow literals.
    const LoggingData data{WTEXT("%S.%S - %s is invalid type expected %d result %d"), WTEXT("client"), 0};
    logger->LogWarning(data, "class A", "Op", WTEXT("driveLetter"), 5, 6);
    // The null client id is expected to be recorded as an empty string, which the last check on
    // records()[1] confirms.
    logger->LogError(LoggingData{WTEXT("%S.%S - %S cannot be null"), nullptr, 0}, "class A", "Op", "document");
    // The doubled percent sign takes no argument and renders as one, and the wide accents and
    // emoji come back as UTF-8.
    logger->LogError(LoggingData{WTEXT("%S.%S - 100%% of %s, %u left"), WTEXT("c"), 0}, "struct B", "Op",
                     WTEXT("\u00e9t\u00e9 \U0001F600"), 3u);
    // Formats that do not name the class and operation get them in front.
    logger->LogWarning(CreateLoggingData(WTEXT("%S is an invalid value"), WTEXT("c")), "struct B", "Ctor", "path");
    logger->LogError(LoggingData{WTEXT("Error getting Disk Space info"), WTEXT("c"), 0}, "class A", "GetDiskSpaceInfo");
    EXPECT_THAT(log.Texts(),
                ::testing::ElementsAre("class A.Op - driveLetter is invalid type expected 5 result 6",
                                       "class A.Op - document cannot be null",
                                       "struct B.Op - 100% of \u00e9t\u00e9 \U0001F600, 3 left",
                                       "struct B.Ctor - path is an invalid value",
                                       "class A.GetDiskSpaceInfo - Error getting Disk Space info"));
    EXPECT_EQ(log.records()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.records()[0].clientId, "client");
    // The record holds the format as given, next to the rendered text.
    EXPECT_EQ(log.records()[0].format, "%S.%S - %s is invalid type expected %d result %d");
    EXPECT_EQ(log.records()[1].level, LogLevel::Error);
    EXPECT_EQ(log.records()[1].clientId, "");
}

TEST(TraceLogger, MismatchedOrMissingArgumentsAreMarkedNotRead) {
    LogCapture log;
    TraceLogger* logger = LogManager::GetLogger();
    // %s meets narrow text, %d meets wide text and %S has no argument left, so each becomes (?).
    // The %x and the lone final % are expected to be copied as they stand.
    logger->LogError(LoggingData{WTEXT("%S.%S - %s %d %S %x %"), WTEXT("c"), 0}, "class A", "Op", "narrow", WTEXT("wide"));
    logger->LogError(LoggingData{WTEXT("%S.%S - %s"), WTEXT("c"), 0}, "class A", "Op",
                     static_cast<const WChar*>(nullptr));
    // Even without a format the line keeps its class and operation prefix.
    logger->LogError(LoggingData{nullptr, nullptr, 0}, "class A", "Op");
    EXPECT_THAT(log.Texts(), ::testing::ElementsAre("class A.Op - (?) (?) (?) %x %",
                                                    "class A.Op - (null)", "class A.Op - "));
}

TEST(TraceLogger, CreateLoggingDataKeepsFormatAndClient) {
    const WChar* format = WTEXT("%S is an invalid value");
    const LoggingData data = CreateLoggingData(format, WTEXT("id"));
    // Compares addresses: the format pointer itself is kept, not a copy of its text.
    EXPECT_EQ(data.format, format);
    EXPECT_EQ(WString(data.clientId), WTEXT("id"));
    static_assert(sizeof(LoggingData) == 24, "three 64-bit words");
}

}  // namespace
}  // namespace voldex_test

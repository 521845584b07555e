// The last record and code that callers keep in the process-wide log
// context. Each test runs in a process of its own, so each makes the context
// afresh.
#include <gtest/gtest.h>

#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

TEST(LogContext, LastCodeReadsTheKeptRecord)
{
    diagtest::DiagEnv env;
    LogContext* context = GetLogContext();
    EXPECT_EQ(context->LastCode(), 0);

    LogRecord empty;
    context->lastRecord = &empty;
    EXPECT_EQ(context->LastCode(), 0);

    context->lastRecord = context->logger->Warning(5, "jsonName:CoreData");
    EXPECT_EQ(context->LastCode(), 751005);
    EXPECT_EQ(context->lastCode, 751005);

    // A filtered record leaves the kept code at the last written line.
    context->lastRecord = context->logger->Debug2(3, "Test name requested:");
    EXPECT_EQ(context->LastCode(), 751005);

    context->logger->SetLevelThreshold(LevelDebug2);
    context->lastRecord = context->logger->Debug2(3, "Test name requested:");
    EXPECT_EQ(context->LastCode(), 551003);
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

// The CPU wrapper's own threshold, with the module folder stood in for by a
// setting (through the built library, the same runs on every platform).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "CpuDiags.h"
#include "OrvoMavroUtilLogger/LogContext.h"
#include "diag_test_support.h"

using namespace ORVO_MAVRO_SVC_MGR;
using namespace diagtest;

namespace {

TEST(CpuDiags, OwnLinesFollowTheFlagFilesNotTheManager) {
    DiagEnv env;
    GetLogContext()->logger->SetLevelThreshold(LevelDebug3);
    {
        CpuDiags cpu;
        cpu.RunCpuSpeedTest();
    }
    EXPECT_TRUE(env.Logged(551002, "debug2", "Loading library: OrvoMavroTestsCpu.dll"));
    EXPECT_FALSE(env.Logged(550001, "debug3", "Entering CpuDiags()"));
    env.AddFlag("debug3.flg");
    {
        CpuDiags cpu;
        cpu.RunCpuSpeedTest();
    }
    EXPECT_TRUE(env.Logged(550001, "debug3", "Entering CpuDiags()"));
    EXPECT_TRUE(env.Logged(550003, "debug3", "Entering QueryNumOfCores()"));
    EXPECT_TRUE(env.Logged(550005, "debug2", "Number of Cores:" + std::to_string(std::thread::hardware_concurrency())));
    EXPECT_TRUE(env.Logged(550006, "debug2", "Calling CpuSpeedTestFunc."));
    EXPECT_TRUE(env.Logged(250002, "normal", "CpuSpeedTestFunc run from DLL"));
}

}  // namespace

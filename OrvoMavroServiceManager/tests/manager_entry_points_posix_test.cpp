// Where the built library looks for the test libraries when no setting
// names their folder: beside itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "diag_test_support.h"
#include "manager_host.h"

using namespace diagtest;

namespace {

TEST(ManagerSearch, WithoutTheSettingLibrariesBesideTheManagerAreFound) {
    DiagEnv env;
    unsetenv("ORVO_MAVRO_TESTLIB_DIR");
    const std::filesystem::path folder = env.Root() / "install";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ORVO_MAVRO_LIBRARY_FILE, folder / "OrvoMavroServiceManager.so");
    std::filesystem::copy_file(FakeFolder("all") / "OrvoMavroTestsCPU.so", folder / "OrvoMavroTestsCPU.so");

    ManagerHost host(folder / "OrvoMavroServiceManager.so");
    ASSERT_TRUE(host.Loaded());
    FakeLibrary cpu(folder / "OrvoMavroTestsCPU.so");
    ASSERT_TRUE(cpu.Open());
    cpu.SetAnswer(WTEXT("MHz2000"));
    WDocument response;
    response.SetObject();
    EXPECT_EQ(host.Call(Request("CPUSpeedTest"), response), 250000);
    EXPECT_EQ(cpu.CallCount(), 1);
    // The camera library is in neither place.
    EXPECT_EQ(host.Call(Request("CameraConnectivityTest"), response), 851007);
}

}  // namespace

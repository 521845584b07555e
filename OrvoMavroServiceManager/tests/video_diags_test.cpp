// The video memory test wrapper over a table-driven display configuration
// and the fake outside video library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "OrvoMavroUtilLogger/LogContext.h"
#include "VideoDiags.h"
#include "diag_test_support.h"
#include "fake_display_api.h"

using namespace ORVO_MAVRO_SVC_MGR;
using namespace diagtest;

namespace {

// These are the front parts of device identifiers; a case can append an instance part to build the
// longer text it searches with.
const WString Intel = WTEXT("PCI\\VEN_8086&DEV_1111");
const WString Nvidia = WTEXT("PCI\\VEN_10DE&DEV_2222");
const WString D1 = WTEXT("\\\\.\\DISPLAY1");
const WString D2 = WTEXT("\\\\.\\DISPLAY2");
const WString D10 = WTEXT("\\\\.\\DISPLAY10");
const std::pair<uint32_t, uint32_t> FullHd{1920, 1080};
const std::pair<uint32_t, uint32_t> Hd{1280, 720};
const std::pair<uint32_t, uint32_t> Svga{800, 600};

// The caller owns the buffer that GetResponse returns, so it is copied and freed here. Null, the
// form of an empty response, becomes an empty string, and free accepts null.
WString Response(const VideoDiags& video) {
    WChar* buffer = video.GetResponse();
    WString text = buffer != nullptr ? WString(buffer) : WString();
    std::free(buffer);
    return text;
}

// One display configuration with the identifier to look for and what must come of it: the code,
// the response text and the adapter handed to the library.
struct RunCase {
    const char* name;
    std::vector<FakeAdapter> adapters;
    WString pnp;
    int32_t code;
    WString response;    // without the library's answer
    WString usedAdapter;  // empty: the library is not called
};

// GoogleTest finds this by its name and prints the case's own name instead of the bytes of the
// struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class VideoRunTest : public ::testing::TestWithParam<RunCase> {
protected:
    // Members are destroyed in reverse order, so the library object goes before env removes the
    // test's folders. Swapping the two would turn that round.
    DiagEnv env;
    FakeLibrary library{"all", "Video"};
};

TEST_P(VideoRunTest, FindsTheAdapterAndCallsTheLibrary) {
    const RunCase& c = GetParam();
    ASSERT_TRUE(library.Open());
    library.SetAnswer(WTEXT("##VRAM 512MB OK"));
    auto api = std::make_unique<FakeDisplayApi>(c.adapters);
    // Ownership moves to VideoDiags below, so this plain pointer is valid only while "video"
    // lives; the checks on it therefore stand inside the block.
    FakeDisplayApi* fake = api.get();
    {
        VideoDiags video(std::move(api));
        // The constructor reports success through the same code as a good run, so it is checked
        // before the run can overwrite it.
        ASSERT_EQ(video.GetLastCode(), 252001);
        EXPECT_EQ(video.RunVideoMemoryTest(c.pnp), c.code);
        EXPECT_EQ(video.GetLastCode(), c.code);
        // The library's answer is appended after the wrapper's own text, and only in the cases
        // that reach the call.
        const WString answer = c.usedAdapter.empty() ? WTEXT("") : WTEXT("##VRAM 512MB OK");
        EXPECT_EQ(N(Response(video)), N(c.response + answer));
        EXPECT_EQ(fake->badRecords, 0);
        EXPECT_EQ(fake->badFlags, 0);
    }
    // The count is read after the wrapper is gone; the test's own handle keeps the library and its
    // counters in memory.
    EXPECT_EQ(library.CallCount(), c.usedAdapter.empty() ? 0 : 1);
    if (!c.usedAdapter.empty()) {
        const DisplayDevice* adapter = library.Get<const DisplayDevice* (*)()>("FakeVideoAdapter")();
        EXPECT_EQ(N(adapter->DeviceName), N(c.usedAdapter));
        // 840 bytes is the size of the Windows DISPLAY_DEVICEW structure with its 16-bit
        // characters.
        EXPECT_EQ(adapter->cb, 840u);
    }
}

// An adapter needs a matching identifier and a monitor whose name contains the adapter's name. The
// match is on text: \\.\DISPLAY1 is part of \\.\DISPLAY10\Monitor0, so D1 is taken although it has
// no monitor of its own. Displays are counted for matching adapters only: with an unknown
// identifier the one monitor present gives "Found: 0 displays" and 752001. An adapter without
// modes stops with 852004 before the library is called, while an unreadable current mode just adds
// its error text and the run still ends with 252001.
INSTANTIATE_TEST_SUITE_P(Cases, VideoRunTest, ::testing::Values(
    RunCase{"built identifier matches its adapter",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {FullHd, Hd, Svga}}, {D2, Nvidia, {}, {Hd}}},
            Intel + WTEXT("\\3&11583659&0&10"), 252001,
            WTEXT("##RunVideoMemoryTest##Found: 2 adapters.##Found: 1 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 3 displaySettings."),
            D1},
    RunCase{"identifier in other letter case",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {FullHd}}},
            WTEXT("pci\\ven_8086&dev_1111\\x"), 252001,
            WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 1 displaySettings."),
            D1},
    RunCase{"empty identifier takes the first adapter with a monitor",
            {{D1, Intel, {}, {FullHd}}, {D2, Nvidia, {D2 + WTEXT("\\Monitor0")}, {Hd, Svga}}},
            WTEXT(""), 252001,
            WTEXT("##RunVideoMemoryTest##Found: 2 adapters.##Found: 1 displays.##Found adapter: ") + D2 +
                WTEXT("##Found: 2 displaySettings."),
            D2},
    RunCase{"two monitors on one adapter",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0"), D1 + WTEXT("\\Monitor1")}, {FullHd}}},
            Intel, 252001,
            WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 2 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 1 displaySettings."),
            D1},
    RunCase{"adapter name contained in the monitor name of another",
            {{D1, Intel, {}, {Svga}}, {D10, Intel, {D10 + WTEXT("\\Monitor0")}, {FullHd}}},
            Intel, 252001,
            WTEXT("##RunVideoMemoryTest##Found: 2 adapters.##Found: 1 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 1 displaySettings."),
            D1},
    RunCase{"no adapter matches",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {FullHd}}},
            WTEXT("PCI\\VEN_9999&DEV_0001"), 752001,
            WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 0 displays.##No displays on this adapter"),
            WTEXT("")},
    RunCase{"no adapters at all",
            {},
            WTEXT(""), 752001,
            WTEXT("##RunVideoMemoryTest##Found: 0 adapters.##Found: 0 displays.##No displays on this adapter"),
            WTEXT("")},
    RunCase{"adapter without modes",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {}}},
            Intel, 852004,
            WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 0 displaySettings.##Cannot get settings for this adapter!"),
            WTEXT("")},
    RunCase{"current mode unreadable still runs",
            {{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {FullHd}, false}},
            Intel, 252001,
            WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") + D1 +
                WTEXT("##Found: 1 displaySettings.##ERROR: GetDisplaySettings could not get result for device: ") + D1,
            D1}));

class VideoDiagsTest : public ::testing::Test {
protected:
    // Keeps a plain pointer to the fake before ownership moves into the wrapper. Tests use it to
    // change the fake's behaviour between construction and the run; it must not be used once the
    // returned wrapper is destroyed.
    std::unique_ptr<VideoDiags> Make(std::vector<FakeAdapter> rows) {
        auto api = std::make_unique<FakeDisplayApi>(std::move(rows));
        fake = api.get();
        return std::make_unique<VideoDiags>(std::move(api));
    }

    DiagEnv env;
    FakeDisplayApi* fake = nullptr;
};

TEST_F(VideoDiagsTest, LibraryGetsReportedPathsNoModesAndTheCurrentMode) {
    FakeLibrary library("all", "Video");
    auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd, FullHd}}});
    // Set after construction and still effective, since the display configuration is asked for
    // during the run.
    fake->pathCount = 3;
    fake->modeCount = 6;
    EXPECT_EQ(video->RunVideoMemoryTest(Intel), 252001);
    EXPECT_EQ(library.Get<uint32_t (*)()>("FakeVideoPathCount")(), 3u);
    // The configuration reports 6 modes, yet the library is told 0; just the paths are handed on.
    EXPECT_EQ(library.Get<uint32_t (*)()>("FakeVideoModeCount")(), 0u);
    auto path = library.Get<const DisplayConfigPathInfo* (*)(uint32_t)>("FakeVideoPath");
    ASSERT_NE(path(2), nullptr);
    // The fake numbers its paths from 100, so 100 at index 0 and 102 at index 2 show that the
    // whole array arrived in order.
    EXPECT_EQ(path(0)->sourceInfo.id, 100u);
    EXPECT_EQ(path(2)->sourceInfo.id, 102u);
    const DeviceMode* mode = library.Get<const DeviceMode* (*)()>("FakeVideoMode")();
    // 220 bytes is the size of the Windows DEVMODEW structure.
    EXPECT_EQ(mode->dmSize, 220u);
    // 1280 is the width of Hd, the first mode in the row. It is the current mode that is handed
    // on, not the largest one listed.
    EXPECT_EQ(mode->dmPelsWidth, 1280u);
    // The current mode is asked for once, and for the chosen adapter.
    EXPECT_EQ(fake->currentQueries, std::vector<WString>{D1});
}

TEST_F(VideoDiagsTest, FailedQueryHandsOnZeroedPathsAndUnreadableModeZeroed) {
    FakeLibrary library("all", "Video");
    auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd}, false}});
    // A failed query does not stop the run: the code stays 252001 and the library still gets an
    // array it can read.
    fake->queryFails = true;
    EXPECT_EQ(video->RunVideoMemoryTest(WTEXT("")), 252001);
    auto path = library.Get<const DisplayConfigPathInfo* (*)(uint32_t)>("FakeVideoPath");
    ASSERT_NE(path(1), nullptr);
    // The fake would number this path 101, so 0 shows that nothing from the failed query was
    // passed on.
    EXPECT_EQ(path(1)->sourceInfo.id, 0u);
    const DeviceMode* mode = library.Get<const DeviceMode* (*)()>("FakeVideoMode")();
    // The size field is filled in although the mode could not be read, so the library can tell the
    // structure's layout while its content is zero.
    EXPECT_EQ(mode->dmSize, 220u);
    EXPECT_EQ(mode->dmPelsWidth, 0u);
}

TEST_F(VideoDiagsTest, ExceptionWhileListingModesAnswersModeArrayEmpty) {
    FakeLibrary library("all", "Video");
    auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd}}});
    fake->throwOnModes = true;
    // The exception does not leave RunVideoMemoryTest; it becomes 852005. A list that is merely
    // empty gives 852004 instead, so the two causes can be told apart.
    EXPECT_EQ(video->RunVideoMemoryTest(Intel), 852005);
    // The line with the number of settings is absent, because the exception came before the count
    // was known.
    EXPECT_EQ(N(Response(*video)), N(WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") +
                                      D1 + WTEXT("##Mode Array is empty!")));
    EXPECT_EQ(library.CallCount(), 0);
    EXPECT_TRUE(env.Logged(852005, "error", "Mode Array is empty!"));
}

TEST_F(VideoDiagsTest, NullAnswerAddsNothing) {
    FakeLibrary library("all", "Video");
    // The call still happens and counts as a success; a null answer must be treated as no text and
    // not be read.
    library.SetAnswer(nullptr);
    auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd}}});
    EXPECT_EQ(video->RunVideoMemoryTest(Intel), 252001);
    EXPECT_EQ(library.CallCount(), 1);
    EXPECT_EQ(N(Response(*video)), N(WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") +
                                      D1 + WTEXT("##Found: 1 displaySettings.")));
}

TEST_F(VideoDiagsTest, MissingEntryPointIsNeverCalled) {
    // Must come before Make, because the wrapper loads its library in the constructor.
    env.UseFakes("noentry");
    auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd}}});
    // The library itself loads, so construction succeeds; the missing function shows in the code
    // only when the test is run.
    EXPECT_EQ(video->GetLastCode(), 252001);
    EXPECT_EQ(video->RunVideoMemoryTest(Intel), 852003);
    // The adapter and its settings are still looked up first, so the error text stands at the end
    // of the usual steps.
    EXPECT_EQ(N(Response(*video)), N(WTEXT("##RunVideoMemoryTest##Found: 1 adapters.##Found: 1 displays.##Found adapter: ") +
                                      D1 + WTEXT("##Found: 1 displaySettings.##Cannot load the VideoMemoryTestFunc from the dll!")));
    EXPECT_TRUE(env.Logged(852003, "error", "Cannot load the VideoMemoryTestFunc from the dll!"));
}

TEST_F(VideoDiagsTest, MissingLibraryIsReportedByTheConstructor) {
    env.UseFakes("none");
    auto video = Make({});
    // Construction does not throw when the library is absent; a caller learns of it from the code
    // and the response, before any run.
    EXPECT_EQ(video->GetLastCode(), 852001);
    EXPECT_EQ(N(Response(*video)), "##VideoTestData::VIDEO_MEMORY_TEST:##Could not load library: OrvoMavroTestsVideo.dll.");
    EXPECT_TRUE(env.Logged(852001, "error", "Could not load library: OrvoMavroTestsVideo.dll, [ORVO_MAVRO_SVC_MGR::VideoDiags]"));
}

TEST_F(VideoDiagsTest, LogsTheStepsAtTheManagersThreshold) {
    // Set before the wrapper is built, as the constructor already writes debug lines that a higher
    // threshold would drop.
    GetLogContext()->logger->SetLevelThreshold(LevelDebug3);
    FakeLibrary library("all", "Video");
    {
        auto video = Make({{D1, Intel, {D1 + WTEXT("\\Monitor0")}, {Hd}}, {D2, Nvidia, {}, {}}});
        // This text is gone from the response after a run, which starts afresh with
        // "##RunVideoMemoryTest", so it has to be read here.
        EXPECT_EQ(N(Response(*video)), "##VideoTestData::VIDEO_MEMORY_TEST:##Video Diags started.");
        video->RunVideoMemoryTest(WTEXT(""));
    }
    EXPECT_TRUE(env.Logged(552001, "debug3", "Entering VideoDiags()"));
    EXPECT_TRUE(env.Logged(552002, "debug2", "Loading library: OrvoMavroTestsVideo.dll"));
    EXPECT_TRUE(env.Logged(252001, "normal", "Video Diags started."));
    EXPECT_TRUE(env.Logged(552007, "debug2", "EnumAllAdapters::apiResult: 0"));
    EXPECT_TRUE(env.Logged(552008, "debug2", "Found: 2 adapters."));
    EXPECT_TRUE(env.Logged(552010, "debug2", "adapter: found at index:1"));
    EXPECT_TRUE(env.Logged(552011, "debug2", "EnumAllDisplays::apiResult: 0"));
    EXPECT_TRUE(env.Logged(552012, "debug2", "Found: 1 displays."));
    EXPECT_TRUE(env.Logged(552005, "debug3", "Entering PopulateMemoryTestBufferSizes()"));
    EXPECT_TRUE(env.Logged(552004, "debug3", "Entering PopulateMemoryTestConfigs()"));
    EXPECT_TRUE(env.Logged(552021, "debug2", "Found adapter:\\\\.\\DISPLAY1"));
    EXPECT_TRUE(env.Logged(552016, "debug2", "Found: 1 displaySettings."));
    // The identifier passed in was empty, so the comma that ends the log message follows the colon
    // directly.
    EXPECT_TRUE(env.Logged(552025, "debug2", "Calling VideoMemoryTest with DeviceID:,"));
    EXPECT_TRUE(env.Logged(252002, "normal", "VideoMemoryTest run from DLL"));
}

TEST_F(VideoDiagsTest, LibraryIsReleasedWithTheWrapper) {
    FakeLibrary library("all", "Video");
    {
        auto video = Make({});
        // Gives up the test's own reference, so that the wrapper's is the one left. With both
        // open, the check after the block could not show who kept the library loaded.
        library.Close();
        EXPECT_TRUE(library.StillLoaded());
    }
    // Destroying the wrapper dropped the last reference, so the library must now be out of the
    // process.
    EXPECT_FALSE(library.StillLoaded());
}

}  // namespace

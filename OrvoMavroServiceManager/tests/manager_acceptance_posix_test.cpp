// Video memory requests through the built library over DRM trees that stand
// in for the display configuration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drm_tree.h"
#include "manager_acceptance.h"

using namespace diagtest;

namespace {

// None means that no DRM tree is built at all, unlike NoneConnected, where connectors exist but
// have no screen.
enum class Display { None, OneOfTwo, NoneConnected, NoModes };

struct DisplayRow {
    Row row;
    Display display;
};

// Lets the test framework print the row's name when a test fails, in place of the bytes of the
// struct.
void PrintTo(const DisplayRow& row, std::ostream* os) { *os << row.row.name; }

DisplayRow Screen(Row row, Display display) { return {std::move(row), display}; }

// The adapters counted are the connectors, not the cards: the trees built below have one card and
// two connectors. Both texts are joined at start-up, so they must stay after Pnp and in this
// order.
const std::string VideoRun = Pnp + "##Running Video Memory Test.##RunVideoMemoryTest##Found: 2 adapters.";
// The three settings are the three modes that BuildDisplay gives the connected connector.
const std::string VideoFound = VideoRun + "##Found: 1 displays.##Found adapter: \\\\.\\DISPLAY1##Found: 3 displaySettings.";

std::vector<DisplayRow> Rows() {
    // The level shows in the code: 252001 is normal, 752001 a warning for no display, and 852003
    // to 852005 are errors of the video test. A standard exception from the video library keeps
    // the steps reported so far, but a non-standard one ends the request as "Error" with 851008,
    // and those steps are missing from the message. In the "throwing" row the test holds no handle
    // of its own, so the library is loaded by the manager alone.
    return {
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
        Screen(Make("video without DRM folder", Request("VideoMemoryTest", Device), 752001,
                    "Completed Video Memory Test",
                    Pnp + "##Running Video Memory Test.##RunVideoMemoryTest##Found: 0 adapters.##Found: 0 displays."
                          "##No displays on this adapter"),
               Display::None),
        Screen(VideoThrows(Make("video library throws", Request("VideoMemoryTest", Device), 852005,
                                "Completed Video Memory Test", VideoFound + "##Mode Array is empty!"),
                           1),
               Display::OneOfTwo),
        Screen(Variant(Make("video library throws while only the manager holds it", Request("VideoMemoryTest", Device),
                            852005, "Completed Video Memory Test", VideoFound + "##Mode Array is empty!"),
                       "throwing"),
               Display::OneOfTwo),
        Screen(VideoThrows(Make("video library throws a non-standard exception", Request("VideoMemoryTest", Device),
                                851008, "Error", Pnp + "##Running Video Memory Test.##ERROR: unknown exception"),
                           2),
               Display::OneOfTwo),
        Screen(Variant(Make("video entry point missing", Request("VideoMemoryTest", Device), 852003,
                            "Completed Video Memory Test",
                            VideoFound + "##Cannot load the VideoMemoryTestFunc from the dll!"),
                       "noentry"),
               Display::OneOfTwo),
    };
}

void BuildDisplay(DrmTree& tree, Display display) {
    // The vendor and device match the DeviceID in the requests, VEN_8086&DEV_1111.
    tree.AddCard(0, "0x8086", "0x1111");
    switch (display) {
    case Display::OneOfTwo:
        // One mode per line, which gives "Found: 3 displaySettings."; the second connector counts
        // as an adapter but not as a display.
        tree.AddConnector("card0-DP-1", "connected", "1920x1080\n1280x720\n800x600\n", "enabled");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    case Display::NoneConnected:
        tree.AddConnector("card0-DP-1", "disconnected", "");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    case Display::NoModes:
        // Connected but without modes: the display is found, then its settings cannot be read,
        // which leads to 852004.
        tree.AddConnector("card0-DP-1", "connected", "", "enabled");
        tree.AddConnector("card0-HDMI-A-1", "disconnected", "");
        break;
    // Not reached from the test below, which builds no tree for this value; it keeps the switch
    // complete.
    case Display::None:
        break;
    }
}

class ManagerDisplayAcceptanceTest : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(ManagerDisplayAcceptanceTest, AnswersAsTheProductDoes) {
    const DisplayRow& row = GetParam();
    DiagEnv env;
    // Held outside the condition so that the tree still exists while CheckAnswer sends the
    // request.
    std::unique_ptr<DrmTree> tree;
    if (row.display != Display::None) {
        tree = std::make_unique<DrmTree>();
        BuildDisplay(*tree, row.display);
    }
    CheckAnswer(row.row, env);
}

// The rows' names become test names, with a "_" for anything but letters and digits. Test names
// must be unique, so two rows may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Requests, ManagerDisplayAcceptanceTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<DisplayRow>& info) { return RowTestName(info.param.row.name); });

}  // namespace

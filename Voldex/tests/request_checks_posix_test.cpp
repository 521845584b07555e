// Request checks of paths whose last name is a symbolic link: only a POSIX
// host makes such links here (Wine's links to folders carry no link tag).
#include <gtest/gtest.h>

#include "request_cases.h"
#include "sandbox_posix.h"
#include "service_host.h"

namespace voldex_test {
namespace {

TEST(RequestChecks, APathEndingInALinkIsRefused) {
    TempFolder folder;
    MakeFolder(folder.Path("folder"));
    MakeFolder(folder.Path("folder/sub"));
    MakeLink(folder.Path("folder"), folder.Path("link"));
    const std::string invalid = Invalid(2, "path");
    std::vector<Case> cases;
    for (const char* path : {"$/link", "$/link/", "$/link/.", "$/link/sub/..", "$/folder/../link"}) {
        cases.push_back({2, std::string(R"({"path":")") + path + "\"}", ResultCode::InvalidPath,
                         {invalid}});
    }
    ServiceHost host;
    ExpectRefusals(host, cases, folder.root());
}

TEST(RequestChecks, LinksOnTheWayToTheNamedFolderAreFollowed) {
    TempFolder folder;
    MakeFolder(folder.Path("folder"));
    MakeFolder(folder.Path("folder/sub"));
    MakeLink(folder.Path("folder"), folder.Path("link"));
    ServiceHost host;
    LogCapture log;
    for (const std::string& path : {folder.Path("link/sub"), folder.Path("link/../folder")}) {
        EXPECT_EQ(host.Call(2, R"({"path":")" + path + "\"}").code, ResultCode::Success) << path;
    }
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
}  // namespace voldex_test

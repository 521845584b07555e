// Request checks of the five commands: every wrong shape, type, null,
// missing key, bad letter and bad path, with the exact response, code and
// warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "sandbox.h"
#include "service_host.h"

namespace voldex_test {
namespace {

using Orvo::Trellis::Logging::LogLevel;

const std::string kServices = "Orvo::Trellis::Server::Services::";
const std::string kJsonUtils = "class " + kServices + "JsonUtils";

const char* ErrorText(int function) {
    switch (function) {
    case 0:
        return "Error getting Recycle Bin info";
    case 1:
        return "Error getting Disk Space info";
    case 2:
        return "Error getting Folder Space info";
    default:
        return "Error trying to empty Recycle Bin";
    }
}

const char* CommandName(int function) {
    static const char* names[] = {"GetRecycleBinInfo", "GetDiskSpaceInfo", "GetFolderSpaceInfo",
                                  "EmptyRecycleBin", "EmptyAllRecycleBins"};
    return names[function];
}

std::string Invalid(int function, const char* member) {
    return "struct " + kServices + "HardDisk::" + CommandName(function) + "Json." +
           CommandName(function) + "Json - " + member + " is an invalid value";
}

struct Case {
    int function;
    std::string request;  // "$" stands for the sandbox folder
    ResultCode code;
    std::vector<std::string> warnings;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Shapes: only an object with members (none for command 4) is a request.
    for (int f = 0; f <= 4; ++f) {
        for (const char* shape : {"[1]", "5", "\"C\"", "true", "false", "null", "[]"}) {
            cases.push_back({f, shape, ResultCode::InvalidMessage, {}});
        }
        if (f < 4) {
            cases.push_back({f, "{}", ResultCode::InvalidMessage, {}});
        }
    }
    cases.push_back({4, R"({"x":1})", ResultCode::InvalidMessage, {}});
    cases.push_back({4, R"({"driveLetter":"C"})", ResultCode::InvalidMessage, {}});

    // Drive letters, for each command that takes one.
    for (int f : {0, 1, 3}) {
        const std::string invalid = Invalid(f, "driveLetter");
        for (const char* letter : {"C:", "CD", "", "1", "\u00e9", "C\\u0000", "\\u0000", " ", "@", "["}) {
            cases.push_back({f, std::string(R"({"driveLetter":")") + letter + "\"}",
                             ResultCode::InvalidDriveLetter, {invalid}});
        }
        cases.push_back({f, R"({"driveLetter":67})", ResultCode::InvalidDriveLetter,
                         {kJsonUtils + ".ParseJsonValue - driveLetter is invalid type expected 5 result 6",
                          invalid}});
        cases.push_back({f, R"({"driveLetter":["C"]})", ResultCode::InvalidDriveLetter,
                         {kJsonUtils + ".ParseJsonValue - driveLetter is invalid type expected 5 result 4",
                          invalid}});
        cases.push_back({f, R"({"driveLetter":true})", ResultCode::InvalidDriveLetter,
                         {kJsonUtils + ".ParseJsonValue - driveLetter is invalid type expected 5 result 2",
                          invalid}});
        cases.push_back({f, R"({"driveLetter":null})", ResultCode::InvalidDriveLetter,
                         {kJsonUtils + ".GetJsonValue - driveLetter cannot be null", invalid}});
        for (const char* other : {R"({"DriveLetter":"C"})", R"({"path":"C"})", R"({"driveletter":"C"})"}) {
            cases.push_back({f, other, ResultCode::InvalidDriveLetter,
                             {kJsonUtils + ".GetJsonValue - document missing key driveLetter", invalid}});
        }
        // The first of two equal keys counts.
        cases.push_back({f, R"({"driveLetter":"1","driveLetter":"C"})", ResultCode::InvalidDriveLetter,
                         {invalid}});
    }

    // Paths.
    const std::string invalid = Invalid(2, "path");
    for (const char* path : {"", "$/missing", "$/missing/", "$/file/x", "$/link", "$/link/",
                             "$/link/.", "$/link/sub/..", "$/folder/../link", "$/folder\\u0000x"}) {
        cases.push_back({2, std::string(R"({"path":")") + path + "\"}", ResultCode::InvalidPath,
                         {invalid}});
    }
    cases.push_back({2, R"({"path":12})", ResultCode::InvalidPath,
                     {kJsonUtils + ".ParseJsonValue - path is invalid type expected 5 result 6", invalid}});
    cases.push_back({2, R"({"path":{}})", ResultCode::InvalidPath,
                     {kJsonUtils + ".ParseJsonValue - path is invalid type expected 5 result 3", invalid}});
    cases.push_back({2, R"({"path":null})", ResultCode::InvalidPath,
                     {kJsonUtils + ".GetJsonValue - path cannot be null", invalid}});
    cases.push_back({2, R"({"Path":"$"})", ResultCode::InvalidPath,
                     {kJsonUtils + ".GetJsonValue - document missing key path", invalid}});
    // A file passes the check and is then not a folder that can be listed.
    cases.push_back({2, R"({"path":"$/file"})", ResultCode::NotFound, {}});
    return cases;
}

std::string Substitute(std::string text, const std::string& root) {
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + root.size())) {
        text.replace(at, 1, root);
    }
    return text;
}

TEST(RequestChecks, EveryUnusableRequestGetsItsCodeResponseAndWarnings) {
    Sandbox sandbox;
    MakeFolder(sandbox.Path("folder"));
    MakeFolder(sandbox.Path("folder/sub"));
    WriteFile(sandbox.Path("file"), 3);
    MakeLink(sandbox.Path("folder"), sandbox.Path("link"));
    ServiceHost host;
    for (const Case& c : Cases()) {
        const std::string request = Substitute(c.request, sandbox.root());
        SCOPED_TRACE(std::to_string(c.function) + " " + request);
        LogCapture log;
        const Reply reply = host.Call(c.function, request);
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.text, ErrorResponse(ErrorText(c.function), c.code));
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
        for (const auto& record : log.records()) {
            (record.level == LogLevel::Warning ? warnings : errors).push_back(record.text);
        }
        EXPECT_EQ(warnings, c.warnings);
        const std::string handler = "class " + kServices + "HardDisk::Voldex." +
                                    CommandName(c.function) + " - " + ErrorText(c.function);
        EXPECT_EQ(errors.empty() ? "" : errors.back(), handler);
    }
}

TEST(RequestChecks, APathWithALoneSurrogateNamesNoFile) {
    Sandbox sandbox;
    ServiceHost host;
    const std::u16string folder = Utf16(sandbox.root());
    for (const std::u16string& path : {folder + u"/\xD800", folder + u"/\xDC00x", std::u16string(u"\xDBFF")}) {
        const Reply reply = host.CallWide(2, u"{\"path\":\"" + path + u"\"}");
        EXPECT_EQ(reply.code, ResultCode::InvalidPath);
        EXPECT_EQ(reply.text, ErrorResponse("Error getting Folder Space info", ResultCode::InvalidPath));
    }
}

TEST(RequestChecks, UsableLettersAndPathsPassTheChecks) {
    Sandbox sandbox;
    WriteFile(sandbox.DriveC() + "/x", 1);
    MakeFolder(sandbox.Path("folder"));
    MakeLink(sandbox.Path("folder"), sandbox.Path("link"));
    MakeFolder(sandbox.Path("linkless"));
    ServiceHost host;
    LogCapture log;
    for (const char* letter : {"C", "c"}) {
        const Reply reply = host.Call(1, std::string(R"({"driveLetter":")") + letter + "\"}");
        EXPECT_EQ(reply.code, ResultCode::Success) << letter;
    }
    EXPECT_EQ(host.Call(1, R"({"driveLetter":"C","driveLetter":"1"})").code, ResultCode::Success);
    // Links on the way to the named folder are followed; only the last name
    // must not be one.
    for (const std::string& path : {sandbox.Path("folder"), sandbox.Path("folder/"),
                                   sandbox.Path("link/../folder"), sandbox.Path("linkless/.."),
                                   sandbox.Path("./folder/./")}) {
        EXPECT_EQ(host.Call(2, R"({"path":")" + path + "\"}").code, ResultCode::Success) << path;
    }
    EXPECT_TRUE(log.records().empty());
}

TEST(RequestChecks, RelativePathsAreTakenFromTheCurrentFolder) {
    Sandbox sandbox;
    MakeFolder(sandbox.Path("here"));
    WriteFile(sandbox.Path("here/a"), 5);
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(sandbox.root().c_str()), 0);
    ServiceHost host;
    const Reply reply = host.Call(2, R"({"path":"here"})");
    const Reply missing = host.Call(2, R"({"path":"elsewhere"})");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(reply.text, R"({"result":{"folderInfo":{"path":"here","subFolderCount":0,"fileCount":1,"sizeInBytes":5},)" +
                              SuccessStatus() + "}}");
    EXPECT_EQ(missing.code, ResultCode::InvalidPath);
}

}  // namespace
}  // namespace voldex_test

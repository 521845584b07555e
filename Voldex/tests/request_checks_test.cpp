// Request checks of the five commands: every wrong shape, type, null,
// missing key, bad letter and bad path, with the exact response, code and
// warnings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "request_cases.h"
#include "service_host.h"
#include "test_files.h"

namespace voldex_test {
namespace {

// The table has no folder yet: ExpectRefusals puts the real one in place of "$". Warnings are
// compared as whole vectors, so their number and order count, and an empty list demands that none
// is logged.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Shapes: only an object with members (none for command 4) is a request.
    for (int f = 0; f <= 4; ++f) {
        for (const char* shape : {"[1]", "5", "\"C\"", "true", "false", "null", "[]"}) {
            cases.push_back({f, shape, ResultCode::InvalidMessage, {}});
        }
        // Command 4 takes no members, so "{}" is its valid request and would not be refused; the
        // two cases after the loop give it a member instead.
        if (f < 4) {
            cases.push_back({f, "{}", ResultCode::InvalidMessage, {}});
        }
    }
    cases.push_back({4, R"({"x":1})", ResultCode::InvalidMessage, {}});
    cases.push_back({4, R"({"driveLetter":"C"})", ResultCode::InvalidMessage, {}});

    // Drive letters, for each command that takes one.
    for (int f : {0, 1, 3}) {
        const std::string invalid = Invalid(f, "driveLetter");
        // "@" and "[" are the ASCII neighbours of "A" and "Z", and catch a range check that is off
        // by one. The doubled backslash leaves the escape to the JSON parser, so "C" followed by a
        // real NUL arrives and must not pass as a plain "C".
        for (const char* letter : {"C:", "CD", "", "1", "\u00e9", "C\\u0000", "\\u0000", " ", "@", "["}) {
            cases.push_back({f, std::string(R"({"driveLetter":")") + letter + "\"}",
                             ResultCode::InvalidDriveLetter, {invalid}});
        }
        // The numbers in the message are RapidJSON's type values: a string, 5, is expected, and
        // the number 67 is of type 6. The array below gives 4 and true gives 2. The parse warning
        // comes first, then the struct's own.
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
        // Keys are matched by exact case, so "DriveLetter" and "driveletter" count as missing,
        // just as an unrelated key does.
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
    // "$/file/x" goes on below a plain file. The last path holds an escaped NUL: cut off there it
    // would name "$/folder", which the test creates, so a check that stops at the NUL would
    // wrongly accept it.
    for (const char* path : {"", "$/missing", "$/missing/", "$/file/x", "$/folder\\u0000x"}) {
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

TEST(RequestChecks, EveryUnusableRequestGetsItsCodeResponseAndWarnings) {
    TempFolder folder;
    // These names belong to the table: "folder" must exist for the NUL case to mean anything, and
    // "file" for the two cases that name it or go below it.
    MakeFolder(folder.Path("folder"));
    MakeFolder(folder.Path("folder/sub"));
    WriteFile(folder.Path("file"), 3);
    ServiceHost host;
    ExpectRefusals(host, Cases(), folder.root());
}

TEST(RequestChecks, APathWithALoneSurrogateNamesNoFile) {
    TempFolder folder;
    ServiceHost host;
    // The text is pasted into raw JSON further down, so it is escaped first and widened
    // afterwards; a backslash separator would otherwise start an escape sequence.
    const WString root = Utf16(JsonEscaped(folder.root()));
    const WString separator = Utf16(JsonEscaped(std::string(1, Separator())));
    // A high surrogate at the end, a low one with no high before it, and a high one as the whole
    // relative path. None has a valid UTF-8 form, hence the wide call.
    for (const WString& path : {root + separator + WChar(0xD800),
                                root + separator + WChar(0xDC00) + WTEXT("x"), WString(1, WChar(0xDBFF))}) {
        const Reply reply = host.CallWide(2, WTEXT("{\"path\":\"") + path + WTEXT("\"}"));
        EXPECT_EQ(reply.code, ResultCode::InvalidPath);
        EXPECT_EQ(reply.text, ErrorResponse("Error getting Folder Space info", ResultCode::InvalidPath));
    }
}

TEST(RequestChecks, UsableLettersAndPathsPassTheChecks) {
    TempFolder folder;
    MakeFolder(folder.Path("folder"));
    MakeFolder(folder.Path("other"));
    ServiceHost host;
    LogCapture log;
    // C is a drive on every host the tests run on.
    for (const char* letter : {"C", "c"}) {
        const Reply reply = host.Call(1, std::string(R"({"driveLetter":")") + letter + "\"}");
        EXPECT_EQ(reply.code, ResultCode::Success) << letter;
    }
    // The counterpart of the refused pair in Cases: the first key holds the good letter, so the
    // bad second one must cause neither a refusal nor a warning.
    EXPECT_EQ(host.Call(1, R"({"driveLetter":"C","driveLetter":"1"})").code, ResultCode::Success);
    // A trailing separator, "." and ".." are all accepted. "other" has to exist, as a path through
    // a missing folder need not resolve on a POSIX host.
    for (const std::string& path : {folder.Path("folder"), folder.Path("folder/"),
                                   folder.Path("other/../folder"), folder.Path("other/.."),
                                   folder.Path("./folder/./")}) {
        EXPECT_EQ(host.Call(2, R"({"path":")" + JsonEscaped(path) + "\"}").code, ResultCode::Success)
            << path;
    }
    // One capture spans all the calls above, so a single record from any of them fails the test.
    EXPECT_TRUE(log.records().empty());
}

TEST(RequestChecks, RelativePathsAreTakenFromTheCurrentFolder) {
    TempFolder folder;
    MakeFolder(folder.Path("here"));
    WriteFile(folder.Path("here/a"), 5);
    const std::string previous = CurrentFolder();
    SetCurrentFolder(folder.root());
    ServiceHost host;
    const Reply reply = host.Call(2, R"({"path":"here"})");
    const Reply missing = host.Call(2, R"({"path":"elsewhere"})");
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked and before the temporary folder goes; Windows does not remove a folder that is some
    // process's current one.
    SetCurrentFolder(previous);
    // The response repeats the path as it was sent, "here", not the absolute path it resolves to.
    EXPECT_EQ(reply.text, R"({"result":{"folderInfo":{"path":"here","subFolderCount":0,"fileCount":1,"sizeInBytes":5},)" +
                              SuccessStatus() + "}}");
    EXPECT_EQ(missing.code, ResultCode::InvalidPath);
}

}  // namespace
}  // namespace voldex_test

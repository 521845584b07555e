/*
 * Turns a table of unusable requests into checks of code, response text and log records.
 * ExpectRefusals sends each case through one host, and builds the expected texts from the command
 * number with ErrorText and CommandName, as Invalid does for the tables. A command number must
 * therefore be right in the request, the response and the log alike.
 */
#include "request_cases.h"

#include <gtest/gtest.h>

namespace voldex_test {

namespace {

using Orvo::Trellis::Logging::LogLevel;

std::string Substitute(std::string text, const std::string& folder) {
    const std::string json = JsonEscaped(folder);
    // The search resumes behind the inserted text, so a "$" inside the folder's own name is not
    // replaced again, which could loop without end.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + json.size())) {
        text.replace(at, 1, json);
    }
    return text;
}

}  // namespace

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
    // The index is not checked: only 0 to 4 are valid, unlike ErrorText, whose default takes in 3
    // and 4.
    return names[function];
}

std::string Invalid(int function, const char* member) {
    return "struct " + kServices + "HardDisk::" + CommandName(function) + "Json." +
           CommandName(function) + "Json - " + member + " is an invalid value";
}

void ExpectRefusals(ServiceHost& host, const std::vector<Case>& cases, const std::string& folder) {
    for (const Case& c : cases) {
        const std::string request = Substitute(c.request, folder);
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
        // Only the last error is compared, so errors that deeper layers log before the handler's
        // do not matter.
        EXPECT_EQ(errors.empty() ? "" : errors.back(), handler);
    }
}

}  // namespace voldex_test

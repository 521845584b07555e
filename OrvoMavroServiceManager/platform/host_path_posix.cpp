// Windows-form paths map to host paths: "C:\Windows\Logs" (any letter case)
// becomes /var/log (the setting ORVO_MAVRO_WINDOWS_LOGS_DIR names another
// folder); another drive letter goes through the drive table
// (ORVO_MAVRO_DRIVES_DIR holds entries A to Z; unset means only C, mapped to
// /); every "\" becomes "/". A text without drive letter or "\" passes
// unchanged. Names are bytes here: they pass as they are. The settings ORVO_MAVRO_LOG_DIR and ORVO_MAVRO_LOG_FILE name
// another log folder and file, in the library's path form.
#include "platform/host_path.h"

#include <algorithm>
#include <cstdlib>

namespace ORVO_MAVRO_SVC_MGR::platform {

namespace {

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::optional<std::string> DriveRoot(char letter)
{
    const char* table = std::getenv("ORVO_MAVRO_DRIVES_DIR");
    if (table == nullptr || table[0] == '\0') {
        if (letter == 'C') {
            return std::string("/");
        }
        return std::nullopt;
    }
    std::string root(table);
    if (root.back() != '/') {
        root += '/';
    }
    root += letter;
    return root;
}

// root + "/" + rest, without doubling the separator.
std::string Join(std::string root, std::string rest)
{
    std::replace(rest.begin(), rest.end(), '\\', '/');
    while (!rest.empty() && rest.front() == '/') {
        rest.erase(rest.begin());
    }
    if (rest.empty()) {
        return root;
    }
    if (root.empty() || root.back() != '/') {
        root += '/';
    }
    return root + rest;
}

}  // namespace

std::optional<std::filesystem::path> HostPath(const std::string& path)
{
    static const std::string logsFolder = "C:\\Windows\\Logs";
    if (StartsWithNoCase(path, logsFolder) &&
        (path.size() == logsFolder.size() || path[logsFolder.size()] == '\\' ||
         path[logsFolder.size()] == '/')) {
        const char* logs = std::getenv("ORVO_MAVRO_WINDOWS_LOGS_DIR");
        return Join((logs != nullptr && logs[0] != '\0') ? logs : "/var/log",
                    path.substr(logsFolder.size()));
    }
    if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) {
        const char letter = AsciiUpper(path[0]);
        std::optional<std::string> root = DriveRoot(letter);
        if (!root) {
            return std::nullopt;
        }
        return Join(*root, path.substr(2));
    }
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

LogPlace LogPlaceSettings()
{
    LogPlace place;
    if (const char* folder = std::getenv("ORVO_MAVRO_LOG_DIR")) {
        place.folder = folder;
    }
    if (const char* file = std::getenv("ORVO_MAVRO_LOG_FILE")) {
        place.file = file;
    }
    return place;
}

}  // namespace ORVO_MAVRO_SVC_MGR::platform

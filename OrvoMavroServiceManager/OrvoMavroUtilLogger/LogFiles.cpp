/*
 * Supplies the logger with time stamps, path building and tolerant file access. Paths stay plain
 * text while they are cut and joined, and become host paths just before the file system is asked.
 * File-system failures come back as ordinary values such as false, an empty text or ".", so a
 * logging call can go on without a usable path.
 */
#include "OrvoMavroUtilLogger/LogFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/host_path.h"
#include "platform/local_time.h"
#include "platform/module_file.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

// "/var/log" and a bare "logs" count as host paths; "C:/Logs" does not, because of its drive, nor
// does any folder with a backslash.
bool IsHostPath(const std::string& folder)
{
    const bool hasDrive = folder.size() >= 2 && folder[1] == ':';
    return !hasDrive && folder.find('\\') == std::string::npos;
}

}  // namespace

std::string TimeText()
{
    return TimeText(std::time(nullptr));
}

std::string TimeText(std::time_t when)
{
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const platform::LocalTime t = platform::ToLocalTime(when);
    // An index out of range falls back to 0, giving "Sun" or "Jan" instead of reading past the
    // arrays.
    const int weekday = (t.weekday >= 0 && t.weekday < 7) ? t.weekday : 0;
    const int month = (t.month >= 0 && t.month < 12) ? t.month : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %d", days[weekday],
                  months[month], t.day, t.hour, t.minute, t.second, t.year);
    return text;
}

std::string ForceLogExtension(const std::string& text)
{
    // Looks only at the fourth character from the end, so just three-character extensions are
    // replaced. In "x.json" that character is "s", and ".LOG" is appended.
    if (text.size() >= 4 && text[text.size() - 4] == '.') {
        return text.substr(0, text.size() - 4) + ".LOG";
    }
    return text + ".LOG";
}

std::string ModuleDirectory()
{
    if (std::string folder = platform::ModuleFolderSetting(); !folder.empty()) {
        // JoinPath adds its own separator, so trailing ones go: "/logs//" becomes "/logs". The
        // size test keeps a lone "/" from becoming empty.
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
            folder.pop_back();
        }
        return folder;
    }
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    if (!module.ok) {
        std::fprintf(stderr, "%s failed, error = %d\n", module.failedStep.c_str(), module.error);
        return ".";
    }
    // Cut at the last separator as text: no conversion of the name's bytes.
    const size_t separator = module.path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return ".";
    }
    // A file directly under the root, such as "/lib.so", gives "/" and not an empty folder.
    return separator == 0 ? module.path.substr(0, 1) : module.path.substr(0, separator);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder + (IsHostPath(folder) ? "/" : "\\") + name;
}

bool FileExists(const std::string& path)
{
    const std::optional<std::filesystem::path> host = platform::HostPath(path);
    if (!host) {
        return false;
    }
    std::error_code error;
    // Does not follow links, so a link whose target is gone still counts as an existing entry.
    const auto status = std::filesystem::symlink_status(*host, error);
    return !error && status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

std::string ReadWholeFile(const std::string& path)
{
    const std::optional<std::filesystem::path> host = platform::HostPath(path);
    if (!host) {
        return "";
    }
    // Binary mode keeps line ends as they are. The Logger constructor compares the path holder's
    // text with exactly "..", so even a trailing line feed makes it differ.
    std::ifstream in(*host, std::ios::binary);
    if (!in) {
        return "";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ORVO_MAVRO_SVC_MGR

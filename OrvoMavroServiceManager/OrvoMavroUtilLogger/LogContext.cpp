/*
 * Builds the process's single log context on the first call and hands out the same one afterwards.
 * That first call reads the settings, tries to make the folder and points the logger at its file.
 * Later calls only retry the folder, and only until it has succeeded once.
 */
#include "OrvoMavroUtilLogger/LogContext.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "OrvoMavroUtilLogger/LogFiles.h"
#include "platform/host_path.h"

namespace ORVO_MAVRO_SVC_MGR {

namespace {

constexpr const char* DefaultLogFolder = "C:\\Windows\\Logs\\Ulmo";

struct LogSettings {
    std::string folder;
    std::string file;
};

LogSettings ReadSettings()
{
    const platform::LogPlace place = platform::LogPlaceSettings();
    LogSettings settings;
    settings.folder = !place.folder.empty() ? place.folder : DefaultLogFolder;
    // Folder and file fall back separately. A file setting is taken as it is, without being joined
    // to the folder.
    settings.file = !place.file.empty() ? place.file : JoinPath(settings.folder, Logger::DefaultFileName);
    return settings;
}

// One level only: the parent must exist. An existing folder is fine.
bool MakeLogFolder(const std::string& folder)
{
    const std::optional<std::filesystem::path> host = platform::HostPath(folder);
    if (!host) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directory(*host, error);
    if (!error) {
        return true;
    }
    return std::filesystem::is_directory(*host, error);
}

}  // namespace

int LogContext::LastCode()
{
    lastCode = lastRecord != nullptr ? CodeValue(lastRecord->CodeText) : 0;
    return lastCode;
}

LogContext* GetLogContext()
{
    static LogContext* context = nullptr;
    static LogSettings settings;
    if (context == nullptr) {
        // The static pointer is set last, so an exception on the way frees the half-made context
        // and the next call starts again.
        auto made = std::make_unique<LogContext>();
        made->logger = std::make_unique<Logger>(ManagerLoggerName, CodeBaseManager);
        settings = ReadSettings();
        made->logFolderReady = MakeLogFolder(settings.folder);
        // Replaces the path the Logger constructor chose. A name without a separator lands in the
        // module's folder, and the extension is forced: "a.txt" becomes "a.LOG" there.
        made->logger->SetFileName(settings.file);
        context = made.release();  // lives as long as the process
    } else if (!context->logFolderReady) {
        context->logFolderReady = MakeLogFolder(settings.folder);
    }
    return context;
}

}  // namespace ORVO_MAVRO_SVC_MGR

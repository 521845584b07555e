// The process-wide log context: the manager's Logger and the last record and
// result code that a caller kept.
#pragma once

#include <memory>

#include "OrvoMavroUtilLogger/Logger.h"

namespace ORVO_MAVRO_SVC_MGR {

constexpr const char* ManagerLoggerName = "ORVO_MAVRO_SVC_MGR";

struct LogContext {
    std::unique_ptr<Logger> logger;
    LogRecord* lastRecord = nullptr;
    int lastCode = 0;

    // Reads lastRecord's code text (leading digits; empty or no record
    // gives 0), stores it in lastCode and returns it.
    int LastCode();

    // Whether the log folder has been made (or was already there).
    bool logFolderReady = false;
};

// The one context of the process, made on the first call. Never throws for
// file-system reasons: when the log folder cannot be made, the context is
// kept, its lines are lost, and the folder is tried again on the next call.
// Settings (read once, when the context is made): ORVO_MAVRO_LOG_DIR names
// the log folder (default C:\Windows\Logs\Ulmo), ORVO_MAVRO_LOG_FILE the log
// file (default the folder's BRISKLOG.LOG).
LogContext* GetLogContext();

}  // namespace ORVO_MAVRO_SVC_MGR

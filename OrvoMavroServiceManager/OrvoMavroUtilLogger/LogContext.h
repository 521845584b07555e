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

// The one context of the process, made on the first call, with the log
// folder C:\Windows\Logs\Ulmo and its file BRISKLOG.LOG (or the folder and
// file the platform's settings name, read once). Never throws for
// file-system reasons: when the log folder cannot be made, the context is
// kept, its lines are lost, and the folder is tried again on the next call.
LogContext* GetLogContext();

}  // namespace ORVO_MAVRO_SVC_MGR

/*
 * Lets a test wrapper log through its own Logger into the manager's file, and derives the
 * wrapper's last code from the record it keeps.
 */
#include "TestDiags.h"

#include "OrvoMavroUtilLogger/LogContext.h"

namespace ORVO_MAVRO_SVC_MGR {

TestDiags::TestDiags(const std::string& loggerName, int32_t codeBase)
    : m_CodeBase(codeBase), m_Logger(std::make_unique<Logger>(loggerName, codeBase)) {}

TestDiags::~TestDiags() { m_Library.Release(); }

WChar* TestDiags::GetResponse() const { return StringUtils::CollectResponse(m_Response.c_str()); }

void TestDiags::Keep(LogRecord* record) {
    // Points at the Logger's single record, which later lines overwrite; the code is therefore
    // extracted right away.
    m_LastRecord = record;
    m_LastCode = record != nullptr ? CodeValue(record->CodeText) : 0;
}

bool TestDiags::LoadTestLibrary(const std::string& fileName) { return m_Library.Load(fileName); }

void TestDiags::FollowManagerLogger(bool copyThreshold) {
    Logger& manager = *GetLogContext()->logger;
    if (copyThreshold) m_Logger->SetLevelThreshold(manager.LevelThreshold());
    m_Logger->SetFileName(manager.FileName());
}

}  // namespace ORVO_MAVRO_SVC_MGR

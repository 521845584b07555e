// What the three test wrappers share: an outside test library loaded for one
// request, an own Logger, the line last kept and the response text.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "OrvoMavroServiceManager.h"
#include "OrvoMavroUtilLogger/Logger.h"
#include "WText.h"
#include "platform/test_library.h"

namespace ORVO_MAVRO_SVC_MGR {

// Carries on an exception of a test library that is not a standard one.
struct TestLibraryFailure {};

class TestDiags {
public:
    TestDiags(const TestDiags&) = delete;
    TestDiags& operator=(const TestDiags&) = delete;
    virtual ~TestDiags();

    // 800000 or more right after construction: the library was not loaded.
    int32_t GetLastCode() const { return m_LastCode; }
    // Copy of the response allocated with malloc (release with free); null
    // when the response is empty.
    WChar* GetResponse() const;
    // The record of the line last kept; null before the first one.
    const LogRecord* GetLastRecord() const { return m_LastRecord; }

protected:
    TestDiags(const std::string& loggerName, int32_t codeBase);

    // Remembers the record an entry point of the own Logger returned as the
    // line last kept; its code becomes the last code.
    void Keep(LogRecord* record);
    // Loads the library by its file name.
    bool LoadTestLibrary(const std::string& fileName);

    // Calls into the test library. Every module may carry its own run time,
    // so an exception thrown in the library must be finished while the
    // library is still loaded: it is caught here, at the call, and thrown on
    // as this library's own, a std::runtime_error with the same text for a
    // standard exception, a TestLibraryFailure for any other.
    template <typename Call>
    static auto CallIntoLibrary(Call&& call) -> decltype(call());

    // Gives the own Logger the manager Logger's file; with `copyThreshold`
    // also its present threshold.
    void FollowManagerLogger(bool copyThreshold);

    int32_t m_CodeBase;
    int32_t m_LastCode = 0;
    WString m_Response;
    std::unique_ptr<Logger> m_Logger;
    LogRecord* m_LastRecord = nullptr;
    TestLibrary m_Library;
};

template <typename Call>
auto TestDiags::CallIntoLibrary(Call&& call) -> decltype(call())
{
    std::string failure;
    bool standard = false;
    try {
        return call();
    } catch (const std::exception& e) {
        failure = e.what();
        standard = true;
    } catch (...) {
    }
    if (standard) {
        throw std::runtime_error(failure);
    }
    throw TestLibraryFailure{};
}

}  // namespace ORVO_MAVRO_SVC_MGR

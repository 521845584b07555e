#pragma once

// Helpers for the tests of the test records, wrappers and dispatcher: a
// private folder per test for the log and the level flags, the fake outside
// test libraries, and reading JSON and log lines back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoMavroServiceManager.h"
#include "WText.h"
#include "library_handle.h"

namespace diagtest {

using ORVO_MAVRO_SVC_MGR::WChar;
using ORVO_MAVRO_SVC_MGR::WDocument;
using ORVO_MAVRO_SVC_MGR::WString;
using ORVO_MAVRO_SVC_MGR::WValue;
using orvo_test::FakeFolder;

// A fresh temp folder for the library's log and its own folder, and the
// fake test libraries in reach ("all" at first); set up before the first
// log call of the process. Each platform does it its own way
// (test_support_*.cpp).
class DiagEnv {
public:
    DiagEnv();
    ~DiagEnv();
    DiagEnv(const DiagEnv&) = delete;
    DiagEnv& operator=(const DiagEnv&) = delete;

    // Which fakes the library finds: "all", "noentry" or "none".
    void UseFakes(const std::string& variant);
    // An empty level flag file in the folder the loaded library takes as its
    // own.
    void AddFlag(const std::string& name) { std::ofstream(ModuleFolder() / name); }
    std::filesystem::path ModuleFolder() const { return root_ / "module"; }
    std::filesystem::path LogFile() const { return root_ / "log" / "BRISKLOG.LOG"; }
    const std::filesystem::path& Root() const { return root_; }

    // The library file a host in this test loads.
    std::filesystem::path ManagerFile();
    // Sends the log of a library just loaded to LogFile(), where no setting
    // of the platform did so already.
    void PointLogAt(void (*setLogFileName)(const char*)) const;

    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream in(LogFile(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // Whether a line holds ", <code>, <level>: <message>" (message prefix).
    bool Logged(int code, const std::string& level, const std::string& message) const {
        const std::string needle = ", " + std::to_string(code) + ", " + level + ": " + message;
        for (const std::string& line : LogLines())
            if (line.find(needle) != std::string::npos) return true;
        return false;
    }
    std::string LogText() const {
        std::ostringstream all;
        for (const std::string& line : LogLines()) all << line << "\n";
        return all.str();
    }

private:
    std::filesystem::path root_;
};

// One of the fake outside libraries, opened by the test to steer it. The
// manager loads the same library and so shares its state.
class FakeLibrary {
public:
    FakeLibrary(const std::string& variant, const std::string& kind)
        : FakeLibrary(FakeFolder(variant) / orvo_test::LibraryFileName("OrvoMavroTests" + kind)) {}
    explicit FakeLibrary(const std::filesystem::path& path) : path_(path), library_(path) {}
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    bool Open() const { return library_.Open(); }
    void Close() { library_.Close(); }
    // Whether anyone still holds the library.
    bool StillLoaded() const { return orvo_test::LibraryHandle::IsLoaded(path_); }

    template <typename Function>
    Function Get(const char* name) const {
        void* symbol = library_.Symbol(name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    void SetAnswer(const WChar* answer) const { Get<void (*)(const WChar*)>("FakeSetAnswer")(answer); }
    // What the entry point throws: 0 nothing, 1 a std::runtime_error, 2
    // something that is not a standard exception.
    void SetThrow(int kind) const { Get<void (*)(int)>("FakeSetThrow")(kind); }
    int CallCount() const { return Get<int (*)()>("FakeCallCount")(); }

private:
    std::filesystem::path path_;
    orvo_test::LibraryHandle library_;
};

inline WString W(const std::string& text) { return WString(text.begin(), text.end()); }

inline std::string N(const WString& text) {
    std::string narrow;
    for (WChar c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The member of an object value, or null.
inline const WValue* Member(const WValue& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    WString key = W(name);
    auto it = object.FindMember(key.c_str());
    return it == object.MemberEnd() ? nullptr : &it->value;
}

inline std::string TextOf(const WValue& object, const char* name) {
    const WValue* value = Member(object, name);
    return value != nullptr && value->IsString() ? N(value->GetString()) : "<missing>";
}

}  // namespace diagtest

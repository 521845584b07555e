#pragma once

// Helpers for the tests of the test records, wrappers and dispatcher: a
// private folder per test for the log, the level flags and the DRM tree, the
// fake outside test libraries, and reading JSON and log lines back.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoMavroServiceManager.h"

namespace diagtest {

using ORVO_MAVRO_SVC_MGR::WChar;
using ORVO_MAVRO_SVC_MGR::WDocument;
using ORVO_MAVRO_SVC_MGR::WString;
using ORVO_MAVRO_SVC_MGR::WValue;

inline std::string FakeDir(const std::string& variant) {
    return std::string(ORVO_FAKE_TESTLIB_ROOT) + "/" + variant;
}

// Points the library's settings at a fresh temp folder; set before the first
// log call of the process. The fake library folder starts as "all".
class DiagEnv {
public:
    DiagEnv() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("orvo_diag_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "module");
        setenv("ORVO_MAVRO_LOG_DIR", (root_ / "log").c_str(), 1);
        unsetenv("ORVO_MAVRO_LOG_FILE");
        setenv("ORVO_MAVRO_MODULE_DIR", (root_ / "module").c_str(), 1);
        setenv("ORVO_MAVRO_DRM_ROOT", (root_ / "no-drm").c_str(), 1);
        UseFakes("all");
    }
    ~DiagEnv() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    DiagEnv(const DiagEnv&) = delete;
    DiagEnv& operator=(const DiagEnv&) = delete;

    void UseFakes(const std::string& variant) {
        setenv("ORVO_MAVRO_TESTLIB_DIR", FakeDir(variant).c_str(), 1);
    }
    // An empty level flag file in the module folder.
    void AddFlag(const std::string& name) { std::ofstream(root_ / "module" / name); }
    std::filesystem::path LogFile() const { return root_ / "log" / "BRISKLOG.LOG"; }
    const std::filesystem::path& Root() const { return root_; }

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
// manager opens the same file and so shares its state.
class FakeLibrary {
public:
    FakeLibrary(const std::string& variant, const std::string& kind)
        : FakeLibrary(FakeDir(variant) + "/OrvoMavroTests" + kind + ".so") {}
    explicit FakeLibrary(const std::string& path)
        : path_(path), handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~FakeLibrary() { Close(); }
    FakeLibrary(const FakeLibrary&) = delete;
    FakeLibrary& operator=(const FakeLibrary&) = delete;

    bool Open() const { return handle_ != nullptr; }
    void Close() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }
    // Whether anyone still holds the library.
    bool StillLoaded() const {
        void* probe = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (probe != nullptr) dlclose(probe);
        return probe != nullptr;
    }

    template <typename Function>
    Function Get(const char* name) const {
        void* symbol = handle_ != nullptr ? dlsym(handle_, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    void SetAnswer(const char16_t* answer) const { Get<void (*)(const char16_t*)>("FakeSetAnswer")(answer); }
    void SetThrow(bool value) const { Get<void (*)(int)>("FakeSetThrow")(value ? 1 : 0); }
    int CallCount() const { return Get<int (*)()>("FakeCallCount")(); }

private:
    std::string path_;
    void* handle_;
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

// Starting a program on Windows, with the tests' own powercfg.exe: the
// command line it receives, where it is looked for, and what it inherits.

#include "platform/process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/wide_text_win32.h"
#include "temp_folder.h"

namespace kova {
namespace {

namespace fs = std::filesystem;

const fs::path kFakePowercfg = (fs::path(KOVA_FAKE_POWERCFG_DIR) / "powercfg.exe").make_preferred();

std::string text_of(const fs::path& path) { return platform::utf8_text(path.wstring()); }

fs::path path_of(const std::string& text) { return fs::path(platform::wide_text(text)); }

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sets an environment variable of this process (children inherit it) and
// puts the old value back at the end.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
        const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(::GetEnvironmentVariableW(name, old.data(), size));
            old_ = old;
        }
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

// Under Wine a new process now and then vanishes during its start, before
// a line of its own has run, and Wine reports ERROR_INTERNAL_ERROR (seen on
// a busy machine, about once in thousands of starts). Such a start is made
// once more; every other outcome, a thrown one too, stands.
int run(const std::vector<std::string>& argv) {
    try {
        return run_process_and_wait(argv);
    } catch (const std::system_error& error) {
        if (error.code() != std::error_code(ERROR_INTERNAL_ERROR, std::system_category())) throw;
        std::fprintf(stderr, "%s; starting it once more\n", error.what());
    }
    return run_process_and_wait(argv);
}

class ProcessTest : public ::testing::Test {
protected:
    fs::path folder() const { return folder_.path(); }
    fs::path log() const { return folder() / "powercfg.log"; }
    fs::path words_log() const { return folder() / "words.log"; }

private:
    test::TempFolder folder_;
    // The stand-in first on PATH, logging into this test's folder.
    ScopedVariable path_{L"PATH", kFakePowercfg.parent_path().wstring() + L";C:\\windows\\system32"};
    ScopedVariable log_{L"FAKE_POWERCFG_LOG", log().wstring()};
    ScopedVariable words_{L"FAKE_POWERCFG_ARGV_LOG", words_log().wstring()};
};

TEST_F(ProcessTest, TheReportCommandLinesArriveExactlyForAFolderWithABlank) {
    const std::string log_folder = text_of(folder() / "Kova program" / "log") + "\\";
    const std::string html = log_folder + "sleepstudy_14.html";
    const std::string xml = log_folder + "sleepstudy_14.xml";
    fs::create_directories(path_of(log_folder));

    // The argument vectors the report acquisition hands over.
    EXPECT_EQ(run({"powercfg", "/sleepstudy", "/duration", "14", "/output", html}), 0);
    EXPECT_EQ(run({"powercfg", "/sleepstudy", "/xml", "/duration", "14", "/output", xml}), 0);

    EXPECT_EQ(read_file(log()), "powercfg /sleepstudy /duration 14 /output \"" + html + "\"\n" +
                                    "powercfg /sleepstudy /xml /duration 14 /output \"" + xml + "\"\n");
    EXPECT_TRUE(fs::exists(path_of(html)));
    EXPECT_TRUE(fs::exists(path_of(xml)));
}

TEST_F(ProcessTest, EveryWordArrivesUnchangedAndIsQuotedOnlyWhenItMustBe) {
    struct Case {
        std::string word;
        std::string written;  // as it stands on the command line
    };
    const std::vector<Case> cases = {
        {"plain-word_1.0/x", "plain-word_1.0/x"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"\"", "\"\\\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
        {R"(back\\"quote)", R"("back\\\\\"quote")"},
        {R"(\\server\share)", R"("\\server\share")"},
        {"%PATH%", "\"%PATH%\""},
        {"ünï € 中", "\"ünï € 中\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::error_code ignored;
        fs::remove(log(), ignored);
        EXPECT_EQ(run({"powercfg", "/first", c.word, "last"}), 2);  // no "/output"
        EXPECT_EQ(read_file(log()), "powercfg /first " + c.written + " last\n");
        const std::vector<std::string> words = read_lines(words_log());
        ASSERT_EQ(words.size(), 5u);
        EXPECT_EQ(words[1], "powercfg");
        EXPECT_EQ(words[2], "/first");
        EXPECT_EQ(words[3], c.word);
        EXPECT_EQ(words[4], "last");
    }
}

TEST_F(ProcessTest, ReturnsTheExitCode) {
    EXPECT_EQ(run({"powercfg", "/output", text_of(folder() / "x.html")}), 0);
    EXPECT_EQ(run({"powercfg"}), 2);
    ScopedVariable nothing(L"FAKE_POWERCFG_MODE", L"nothing");
    EXPECT_EQ(run({"powercfg", "/output", text_of(folder() / "x.html")}), 1);
}

// A powercfg.exe planted in the current folder is never run: not by the
// system's usual search (which looks there first), and not through a PATH
// entry that is not a full path.
TEST_F(ProcessTest, FoundOnPathOnlyNeverInTheCurrentFolder) {
    const fs::path planted_folder = folder() / "planted";
    fs::create_directories(planted_folder);
    fs::copy_file(kFakePowercfg, planted_folder / "powercfg.exe");
    const fs::path previous = fs::current_path();
    fs::current_path(planted_folder);
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{previous};

    {
        ScopedVariable path(L"PATH", L".;planted;" + kFakePowercfg.parent_path().wstring());
        EXPECT_EQ(run({"powercfg"}), 2);
        const std::vector<std::string> words = read_lines(words_log());
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(fs::equivalent(path_of(words[0]), kFakePowercfg)) << words[0];
    }
    fs::remove(words_log());
    {
        ScopedVariable path(L"PATH", L".;planted");
        EXPECT_THROW(run_process_and_wait({"powercfg"}), std::system_error);
        EXPECT_FALSE(fs::exists(words_log()));
    }
}

// Nor one beside this program, where the usual search looks first of all.
TEST_F(ProcessTest, NeverFoundBesideThisProgram) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::string name = "kova_planted_" + std::to_string(::GetCurrentProcessId());
    const fs::path planted = fs::path(self).parent_path() / (name + ".exe");
    fs::copy_file(kFakePowercfg, planted);
    struct Remove {
        fs::path file;
        ~Remove() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } remove{planted};

    EXPECT_THROW(run_process_and_wait({name}), std::system_error);
    EXPECT_FALSE(fs::exists(words_log()));
}

TEST_F(ProcessTest, TheChildGetsTheStandardHandlesAndNoOtherHandle) {
    // An inheritable handle of this process that a careless start would pass on.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const HANDLE event = ::CreateEventW(&inheritable, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    ScopedVariable probe(L"FAKE_POWERCFG_PROBE_HANDLE",
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(event)));

    // This process's standard output, for the moment a file.
    const fs::path output = folder() / "stdout.txt";
    const HANDLE file = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE previous = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, file);
    const std::string report = text_of(folder() / "r.html");
    const int status = run({"powercfg", "/output", report});
    ::SetStdHandle(STD_OUTPUT_HANDLE, previous);
    ::CloseHandle(file);
    ::CloseHandle(event);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(output), "fake powercfg: wrote " + report + "\r\n");
    const std::vector<std::string> words = read_lines(words_log());
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back(), "handle: absent");
}

TEST_F(ProcessTest, StartFailuresThrow) {
    EXPECT_THROW(run_process_and_wait({"kova-no-such-program"}), std::system_error);
    EXPECT_THROW(run_process_and_wait({}), std::invalid_argument);
    EXPECT_THROW(run_process_and_wait({"power\"cfg"}), std::invalid_argument);
    EXPECT_THROW(run_process_and_wait({"powercfg", std::string("a\0b", 3)}), std::invalid_argument);
}

}  // namespace
}  // namespace kova

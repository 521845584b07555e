// Stand-in for the sleep-study report tool on Windows, built by the tests as
// powercfg.exe and put first on PATH. The twin of the Linux script beside
// it, with the same settings; it records its command line exactly as it
// arrived (GetCommandLineW) and writes the report named after "/output".
//
//   FAKE_POWERCFG_LOG        file that receives one line per call: the
//                            command line, UTF-8 (required)
//   FAKE_POWERCFG_ARGV_LOG   file rewritten on each call with this program's
//                            path and then the words as CommandLineToArgvW
//                            splits them, one per line
//   FAKE_POWERCFG_PROBE_HANDLE a handle value of the caller (decimal), of a
//                            signalled event: the words log ends with
//                            "handle: inherited" or "handle: absent"
//   FAKE_POWERCFG_MODE       write (default): write the report;
//                            nothing: write no file;
//                            html-only: write only the HTML report;
//                            copy-old-times: copy the report over the old
//                            one keeping an old modification time;
//                            link-old-times: hard-link a new report with an
//                            old modification time to the name
//   FAKE_POWERCFG_FAIL_FIRST the first N attempts (two calls each) write
//                            nothing and end with status 1
//   FAKE_POWERCFG_XML_SOURCE file copied as the XML report (else a tiny one)

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), count, nullptr, nullptr);
    return text;
}

std::optional<std::wstring> variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::size_t count_lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Gives `file` the modification time 2021-01-01 00:00:00 UTC.
bool set_old_time(const fs::path& file) {
    const HANDLE handle = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    SYSTEMTIME old{};
    old.wYear = 2021;
    old.wMonth = 1;
    old.wDay = 1;
    FILETIME time{};
    const bool done = ::SystemTimeToFileTime(&old, &time) && ::SetFileTime(handle, nullptr, nullptr, &time);
    ::CloseHandle(handle);
    return done;
}

}  // namespace

int main() {
    const std::optional<std::wstring> log = variable(L"FAKE_POWERCFG_LOG");
    if (!log) {
        std::fputs("fake powercfg: FAKE_POWERCFG_LOG is not set\n", stderr);
        return 2;
    }
    const std::wstring line = ::GetCommandLineW();
    const std::size_t calls_before = fs::exists(*log) ? count_lines(*log) : 0;
    std::ofstream(fs::path(*log), std::ios::binary | std::ios::app) << utf8(line) << '\n';

    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> argv(words, words + (words ? count : 0));
    ::LocalFree(words);

    if (const std::optional<std::wstring> argv_log = variable(L"FAKE_POWERCFG_ARGV_LOG")) {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::ofstream out(fs::path(*argv_log), std::ios::binary | std::ios::trunc);
        out << utf8(self) << '\n';
        for (const std::wstring& word : argv) out << utf8(word) << '\n';
        if (const std::optional<std::wstring> probe = variable(L"FAKE_POWERCFG_PROBE_HANDLE")) {
            const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(*probe)));
            DWORD flags = 0;
            const bool inherited = ::GetHandleInformation(handle, &flags) &&
                                   ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
            out << (inherited ? "handle: inherited" : "handle: absent") << '\n';
        }
    }

    bool is_xml = false;
    std::optional<std::wstring> output;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == L"/xml") is_xml = true;
        if (argv[i] == L"/output" && i + 1 < argv.size()) output = argv[++i];
    }

    const std::size_t attempt = calls_before / 2;
    const std::optional<std::wstring> fail_first = variable(L"FAKE_POWERCFG_FAIL_FIRST");
    if (fail_first && attempt < std::stoul(*fail_first)) {
        std::fprintf(stderr, "fake powercfg: failing attempt %zu\n", attempt + 1);
        return 1;
    }

    const std::wstring mode = variable(L"FAKE_POWERCFG_MODE").value_or(L"write");
    if (mode == L"nothing") return 1;
    if (mode == L"html-only" && is_xml) return 1;

    if (!output) {
        std::fputs("fake powercfg: no /output\n", stderr);
        return 2;
    }
    const bool old_times = mode == L"copy-old-times" || mode == L"link-old-times";
    const fs::path target = *output;
    const fs::path written = old_times ? fs::path(*output + L".fake-new") : target;
    if (is_xml) {
        if (const std::optional<std::wstring> source = variable(L"FAKE_POWERCFG_XML_SOURCE")) {
            // Written anew, so that the report is new as the tool's would be
            // (a file copy keeps the source's time).
            std::ifstream in(fs::path(*source), std::ios::binary);
            std::ofstream out(written, std::ios::binary | std::ios::trunc);
            if (!in || !(out << in.rdbuf())) return 3;
        } else {
            std::ofstream(written, std::ios::binary)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<SleepStudy xmlns=\"http://schemas.microsoft.com/sleepstudy/2012\"/>\n";
        }
    } else {
        std::ofstream(written, std::ios::binary) << "<html><body>sleep study, attempt " << attempt + 1
                                                 << "</body></html>\n";
    }
    if (old_times) {
        std::error_code error;
        if (!set_old_time(written)) return 3;
        if (mode == L"copy-old-times") {
            // Copied over the old file's content, the old time kept. Not
            // std::filesystem::copy_file: MinGW's libstdc++ 12 refuses to
            // overwrite (EEXIST) even when asked to.
            if (!::CopyFileW(written.c_str(), target.c_str(), FALSE) || !set_old_time(target)) {
                error = std::make_error_code(std::errc::io_error);
            }
        } else {
            fs::remove(target, error);
            if (!error && !::CreateHardLinkW(target.c_str(), written.c_str(), nullptr)) {
                error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
            }
        }
        std::error_code ignored;
        fs::remove(written, ignored);
        if (error) return 3;
    }
    std::printf("fake powercfg: wrote %s\n", utf8(*output).c_str());
    return 0;
}

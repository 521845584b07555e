// Unix processes started from a Windows process under Wine run detached:
// Wine hands back no process to wait on. So each script writes its exit
// status into a file of a private folder as its last step, and the caller
// waits on a change notification of that folder until the file is there.
#include "wine_support.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "test_files.h"
#include "test_text.h"

namespace voldex_test {

namespace {

constexpr DWORD kUnixTimeoutMs = 60000;

// The WString from Utf16 can be returned here because WChar is wchar_t in this build.
std::wstring Wide(const std::string& text) {
    return Utf16(text);
}

void Check(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what + ": error " + std::to_string(::GetLastError()));
    }
}

// Single quotes for the shell.
std::string Quoted(const std::string& text) {
    // A quote cannot be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Replaces a file that is already there and writes the bytes unchanged, so the "\n" line ends of
// the scripts reach the shell as they are.
void WriteText(const std::string& path, const std::string& text) {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "create " + path);
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    Check(ok && written == text.size(), "write " + path);
}

std::string ReadText(const std::string& path) {
    const HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "open " + path);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    ::CloseHandle(file);
    return text;
}

// A private folder for one script run, removed afterwards.
class ControlFolder {
public:
    ControlFolder() {
        static std::atomic<unsigned> counter{0};
        wchar_t temp[MAX_PATH + 1];
        Check(::GetTempPathW(MAX_PATH + 1, temp) != 0, "GetTempPathW");
        // The process id keeps test processes apart and the atomic counter keeps runs within one
        // process apart. CreateDirectoryW fails on a name that exists, so two runs cannot share a
        // folder.
        path_ = Utf8(temp) + "voldex-unix-" + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(counter++);
        Check(::CreateDirectoryW(Wide(path_).c_str(), nullptr), "create " + path_);
    }
    ~ControlFolder() {
        // RemoveDirectoryW takes only an empty folder, so each file a run can leave here has to be
        // in this list. Names that do not exist just fail to delete, such as "status.tmp" after
        // its rename.
        for (const char* name : {"script.sh", "run.sh", "output", "status.tmp", "status"}) {
            ::DeleteFileW(Wide(File(name)).c_str());
        }
        ::RemoveDirectoryW(Wide(path_).c_str());
    }
    const std::string& path() const { return path_; }
    std::string File(const char* name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

std::string DosDevices() {
    wchar_t prefix[4096];
    const DWORD length = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, 4096);
    // Zero means unset or empty; a value of 4096 or more is the size needed, with the buffer not
    // filled.
    if (length == 0 || length >= 4096) {
        throw std::runtime_error("WINEPREFIX is not set: the drive mappings need the prefix");
    }
    return Utf8(prefix) + "/dosdevices";
}

// Takes the first free letter from D to Y for `target` (empty: the link
// itself, which makes a loop). "ln -T" fails on a taken letter instead of
// putting the link into the folder that letter leads to.
char TakeLetter(const std::string& target) {
    // $1 is the "dosdevices" folder and $2 the target. Creating the link is itself the test for a
    // free letter, so two processes cannot both win the same one. The errors of ln are dropped,
    // which leaves the letter as the first character of the output.
    const UnixResult result = RunUnixScript(
        "for l in d e f g h i j k l m n o p q r s t u v w x y; do\n"
        "  t=\"$2\"; [ -n \"$t\" ] || t=\"$1/$l:\"\n"
        "  if ln -sT \"$t\" \"$1/$l:\" 2>/dev/null; then echo \"$l\"; exit 0; fi\n"
        "done\n"
        "exit 1\n",
        {DosDevices(), target});
    if (result.status != 0 || result.output.empty()) {
        throw std::runtime_error("no free drive letter: " + result.output);
    }
    // The links have lower-case names; 'd' becomes 'D' for use in Windows paths.
    return static_cast<char>(result.output[0] - 'a' + 'A');
}

}  // namespace

bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not.
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string UnixPath(const std::string& windowsPath) {
    using Convert = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because only Wine's kernel32 has this export; linking to it would keep
    // the tests from starting on Windows.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        throw std::runtime_error("not running under Wine");
    }
    char* path = convert(Wide(windowsPath).c_str());
    if (path == nullptr) {
        throw std::runtime_error("no Unix path for " + windowsPath);
    }
    // The returned buffer belongs to the process heap, so the text is copied out before HeapFree
    // gives it back.
    std::string out(path);
    ::HeapFree(::GetProcessHeap(), 0, path);
    return out;
}

// Writes two files: "script.sh" with the caller's text and "run.sh", which runs it with the
// arguments, catches its output and then records its exit status. The control folder lives until
// the result has been read.
UnixResult RunUnixScript(const std::string& script, const std::vector<std::string>& args) {
    ControlFolder control;
    const std::string unixControl = UnixPath(control.path());
    WriteText(control.File("script.sh"), script);
    std::string run = "sh ";
    run.append(Quoted(unixControl + "/script.sh"));
    // Quoting keeps an argument with spaces or shell characters whole, so it arrives unchanged as
    // $1, $2 and so on.
    for (const std::string& arg : args) {
        run.append(" ").append(Quoted(arg));
    }
    const std::string statusFile = Quoted(unixControl + "/status");
    run.append(" >").append(Quoted(unixControl + "/output")).append(" 2>&1 </dev/null\n");
    // The status is written under another name and then renamed, so "status" appears only when
    // complete; written directly, it could be seen while still empty. The ".tmp" after the closing
    // quote joins the quoted path into one shell word.
    run.append("echo $? >").append(statusFile).append(".tmp && mv ").append(statusFile);
    run.append(".tmp ").append(statusFile).append("\n");
    WriteText(control.File("run.sh"), run);

    // Opened before the first look for the status file, so that a rename between a look and the
    // following wait still wakes the wait.
    const HANDLE change = ::FindFirstChangeNotificationW(Wide(control.path()).c_str(), FALSE,
                                                         FILE_NOTIFY_CHANGE_FILE_NAME);
    Check(change != INVALID_HANDLE_VALUE, "FindFirstChangeNotificationW");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The shell reads this argument itself, so it has to be the Unix path of "run.sh".
    std::wstring commandLine = L"\"/bin/sh\" \"" + Wide(unixControl) + L"/run.sh\"";
    const BOOL started = ::CreateProcessW(L"\\\\?\\unix\\bin\\sh", commandLine.data(), nullptr,
                                          nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    if (!started) {
        ::FindCloseChangeNotification(change);
        Check(false, "start /bin/sh");
    }
    // The handles may be null here. They are not needed for waiting, so they are closed at once.
    for (const HANDLE handle : {process.hProcess, process.hThread}) {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    // One deadline covers the whole wait; wake-ups do not extend it.
    const ULONGLONG deadline = ::GetTickCount64() + kUnixTimeoutMs;
    const std::wstring status = Wide(control.File("status"));
    // Looks before waiting, as the script may have ended already. Creating "output" or
    // "status.tmp" also wakes the wait, so each wake-up leads to another look.
    while (::GetFileAttributesW(status.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const ULONGLONG now = ::GetTickCount64();
        // The first test keeps deadline - now above zero, so the unsigned difference cannot wrap
        // into a very long wait.
        if (now >= deadline ||
            ::WaitForSingleObject(change, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) {
            ::FindCloseChangeNotification(change);
            throw std::runtime_error("the Unix script did not end: " + script);
        }
        ::FindNextChangeNotification(change);
    }
    ::FindCloseChangeNotification(change);
    // stoi stops at the line feed that echo adds, so "3\n" gives 3.
    return UnixResult{std::stoi(ReadText(control.File("status"))), ReadText(control.File("output"))};
}

MappedDrive::MappedDrive(const std::string& unixFolder) : letter_(TakeLetter(unixFolder)) {}

// The empty target makes TakeLetter link the letter to itself.
MappedDrive::MappedDrive(LoopTag) : letter_(TakeLetter("")) {}

MappedDrive MappedDrive::Looping() {
    // The object is built directly in the caller's variable, so the deleted copy constructor is
    // not needed and the link is removed once.
    return MappedDrive(LoopTag{});
}

MappedDrive::~MappedDrive() {
    try {
        // Turns the letter back into its link name, such as 'E' into "e:"; rm then removes the
        // link and not the folder it leads to.
        const char name[] = {static_cast<char>(letter_ - 'A' + 'a'), ':', '\0'};
        RunUnixScript("rm -f \"$1/$2\"\n", {DosDevices(), name});
    } catch (...) {
        // The prefix is thrown away after the run; a left link harms no one.
    }
}

// Exit status 3 tells that there is no Z: link to take away, which is no error.
UnixRootDriveRemoved::UnixRootDriveRemoved() {
    // mv -T: an earlier left-over name must never be taken for a folder to
    // move the link into.
    const UnixResult result = RunUnixScript(
        "[ -L \"$1/z:\" ] || exit 3\n"
        "mv -T \"$1/z:\" \"$1/voldex-z-aside\"\n",
        {DosDevices()});
    // Set only after a successful move, so the destructor puts back only what this object took.
    if (result.status == 0) {
        removed_ = true;
    } else if (result.status != 3) {
        throw std::runtime_error("cannot take Z: away: " + result.output);
    }
}

UnixRootDriveRemoved::~UnixRootDriveRemoved() {
    if (removed_) {
        try {
            RunUnixScript("mv -T \"$1/voldex-z-aside\" \"$1/z:\"\n", {DosDevices()});
        } catch (...) {
        }
    }
}

void SetReadOnly(const std::string& path) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // The && keeps the invalid value from being written back as attributes; the OR keeps those the
    // file already has.
    Check(attributes != INVALID_FILE_ATTRIBUTES &&
              ::SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY),
          "make read-only " + path);
}

bool IsReadOnly(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    Check(attributes != INVALID_FILE_ATTRIBUTES, "attributes of " + path);
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    Check(::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data), "size of " + path);
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296. The cast must come
    // before the shift, which would otherwise exceed the width of a DWORD.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW(Wide(path + "\\*").c_str(), &entry);
    Check(find != INVALID_HANDLE_VALUE, "list " + path);
    // FindFirstFileW has already filled the first entry, so it is handled before the next one is
    // fetched.
    do {
        const std::string name = Utf8(entry.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    // The order of the listing depends on the file system; sorting lets tests compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace voldex_test

// Test libraries loaded beside the manager or through the system's search
// in its safe folders only, and released again.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diag_test_support.h"
#include "library_handle.h"
#include "platform/module_file.h"
#include "platform/test_library.h"
#include "test_folder.h"

namespace ORVO_MAVRO_SVC_MGR {
namespace {

class TestLibraryWindows : public ::testing::Test {
protected:
    // The folder set by SetDllDirectoryW holds for the whole process, so it is reset here, even
    // after a failed assertion, before another test searches for a library.
    void TearDown() override { SetDllDirectoryW(nullptr); }

    static std::filesystem::path Fake(const std::string& variant)
    {
        return orvo_test::FakeFolder(variant) / "OrvoMavroTestsCPU.dll";
    }
};

TEST_F(TestLibraryWindows, BareNameIsFoundInTheSearchFolderAndReleased)
{
    // The load below passes a bare name, so this folder is what leads the system to the fake.
    SetDllDirectoryW(orvo_test::FakeFolder("all").c_str());
    {
        TestLibrary library;
        ASSERT_TRUE(library.Load("OrvoMavroTestsCPU.dll"));
        EXPECT_TRUE(orvo_test::LibraryHandle::IsLoaded(Fake("all")));
        EXPECT_NE(library.Symbol("CPUSpeedTest"), nullptr);
        EXPECT_EQ(library.Symbol("NoSuchEntryPoint"), nullptr);
        library.Release();
        EXPECT_FALSE(library.Loaded());
        // Release must give up the last reference: the module is gone from the process, not just
        // from the wrapper.
        EXPECT_FALSE(orvo_test::LibraryHandle::IsLoaded(Fake("all")));
        // Released once only.
        library.Release();
    }

    // With the first library released and the search folder changed, no loaded copy can satisfy
    // the bare name, so the load has to fail.
    SetDllDirectoryW(orvo_test::FakeFolder("none").c_str());
    TestLibrary missing;
    EXPECT_FALSE(missing.Load("OrvoMavroTestsCPU.dll"));
    // Asking for a symbol after a failed load gives null, as it does for an unknown name.
    EXPECT_EQ(missing.Symbol("CPUSpeedTest"), nullptr);
}

TEST_F(TestLibraryWindows, LibraryOfThatNameAlreadyLoadedIsTaken)
{
    // No search folder names it: the system takes the loaded one.
    orvo_test::LibraryHandle loaded(Fake("noentry"));
    // This handle must stay open through the test, as it is what keeps the module in the process
    // for the load by bare name to find.
    ASSERT_TRUE(loaded.Open());
    TestLibrary library;
    ASSERT_TRUE(library.Load("OrvoMavroTestsCPU.dll"));
    EXPECT_EQ(library.Symbol("CPUSpeedTest"), nullptr);
    // Equal addresses prove that both handles mean the same module; a second copy loaded from
    // elsewhere would have its own address.
    EXPECT_EQ(library.Symbol("FakeCallCount"), loaded.Symbol("FakeCallCount"));
}

// Runs the test host from "host" in root, with "current" as its current
// folder, "path" first on its PATH and "added" added as a library folder;
// it loads the manager from "manager" and sends one CPU request. Gives the
// request's result code.
DWORD RunHostWithOneRequest(const std::filesystem::path& root)
{
    const std::filesystem::path host = root / "host" / ORVO_MAVRO_LOAD_HOST;
    // The first quoted part is the program itself, by convention; the manager's path, the log file
    // and the added folder follow as arguments. The quotes keep paths with blanks in one piece.
    std::wstring command = L"\"" + host.wstring() + L"\" \"" +
                           (root / "manager" / "OrvoMavroServiceManager.dll").wstring() + L"\" \"" +
                           (root / "host.log").wstring() + L"\" \"" + (root / "added").wstring() + L"\"";

    // 32767 characters is the limit for an environment variable. The call returns the length
    // without the terminator, and the string is then cut to that.
    std::wstring oldPath(32767, L'\0');
    oldPath.resize(GetEnvironmentVariableW(L"PATH", oldPath.data(), static_cast<DWORD>(oldPath.size())));
    // The child gets a copy of this process's environment, so PATH is changed before the start and
    // put back right after it, whether the start worked or not.
    SetEnvironmentVariableW(L"PATH", ((root / "path").wstring() + L";" + oldPath).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs the string's own buffer and not
    // a constant.
    const BOOL started = CreateProcessW(host.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        (root / "current").c_str(), &startup, &process);
    SetEnvironmentVariableW(L"PATH", oldPath.c_str());
    EXPECT_TRUE(started) << GetLastError();
    // 0 is neither of the two codes the caller compares with, so a failed start cannot pass as a
    // result.
    if (!started) return 0;
    CloseHandle(process.hThread);
    DWORD code = 0;
    // Waits at most 60 seconds, so that a hanging host fails the test instead of blocking the run.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return code;
}

TEST(TestLibrarySearch, OnlyTheManagersHostsAndAddedFoldersAreSearched)
{
    struct Row {
        const char* place;
        bool loaded;
    };
    const std::vector<Row> rows = {
        {"host", true}, {"manager", true}, {"added", true}, {"current", false}, {"path", false},
    };
    // Every row gets a new root with all five folders, but the library lies in just one of them. A
    // load can therefore be traced to that place alone.
    for (const Row& row : rows) {
        orvo_test::TempFolder root;
        for (const char* folder : {"host", "manager", "added", "current", "path"}) {
            std::filesystem::create_directory(root.path() / folder);
        }
        std::filesystem::copy_file(orvo_test::LoadHostFile(),
                                   root.path() / "host" / ORVO_MAVRO_LOAD_HOST);
        std::filesystem::copy_file(orvo_test::ManagerLibraryFile(),
                                   root.path() / "manager" / "OrvoMavroServiceManager.dll");
        // Its DllMain leaves a mark beside it: it ran inside the host.
        const std::filesystem::path library = root.path() / row.place / "OrvoMavroTestsCPU.dll";
        std::filesystem::copy_file(orvo_test::FakeFolder("marking") / "OrvoMavroTestsCPU.dll", library);

        // The exit code tells whether the request reached the library: 250000 when it was loaded,
        // 851003 when it was not.
        EXPECT_EQ(RunHostWithOneRequest(root.path()), row.loaded ? 250000u : 851003u) << row.place;
        // The mark is a second witness that does not depend on the code: for "current" and "path"
        // it must be absent, which shows that the library's DllMain did not run at all.
        EXPECT_EQ(std::filesystem::exists(library.wstring() + L".loaded"), row.loaded) << row.place;
    }
}

// Points every import of `function` by the module at `replacement` while
// it lives.
class ImportPatch {
public:
    // Walks the loaded image from the DOS header to the NT headers and on to the import
    // descriptors, one for each imported DLL. Within a descriptor, the names and the address slots
    // run in parallel, so both pointers move together.
    ImportPatch(HMODULE module, const char* function, void* replacement)
    {
        auto* base = reinterpret_cast<BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0) return;
        for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             dll->Name != 0; ++dll) {
            // The loader overwrites the FirstThunk entries with addresses, so names are read from
            // OriginalFirstThunk where there is one.
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
                base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slot) {
                // An import by ordinal carries no name to compare, and its value must not be read
                // as an offset.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
                // The old address is saved before the slot is overwritten, as the destructor needs
                // it to undo the change.
                patched_.push_back({slot, reinterpret_cast<void*>(slot->u1.Function)});
                Write(slot, replacement);
            }
        }
    }
    ~ImportPatch()
    {
        for (const auto& [slot, original] : patched_) Write(slot, original);
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // False when the module does not import the function by that name; a test would then run
    // against the real call without noticing.
    bool Applied() const { return !patched_.empty(); }

private:
    static void Write(IMAGE_THUNK_DATA* slot, void* value)
    {
        DWORD old = 0;
        // The page with the slot may be read-only, so it is opened for the write and given its
        // former protection afterwards. The last argument cannot be null, hence the reuse of
        // "old".
        VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
        slot->u1.Function = reinterpret_cast<ULONG_PTR>(value);
        VirtualProtect(slot, sizeof *slot, old, &old);
    }

    std::vector<std::pair<IMAGE_THUNK_DATA*, void*>> patched_;
};

// What the system answers in place of the real calls.
struct {
    std::wstring modulePath;
    std::vector<std::wstring> loads;
} stand_in;

// Follows the real call's contract: the size must leave room for the terminator. The path used
// below has 39 units, so a buffer of 39 is refused with the size as the result, and 40 is enough.
DWORD WINAPI StandInModuleFileName(HMODULE, LPWSTR buffer, DWORD size)
{
    const std::wstring& path = stand_in.modulePath;
    if (size <= path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
}

// Notes the name and then fails, so the caller goes on to its next attempt and the list shows the
// names in the order they were tried.
HMODULE WINAPI NotedLoad(LPCWSTR name, HANDLE, DWORD)
{
    stand_in.loads.push_back(name);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

TEST(TestLibraryPlace, FolderNameWithALoneSurrogateIsKeptAsItIs)
{
    // NTFS allows such a name, which has no UTF-8 form; Wine cannot make one
    // (it refuses the name), so the module's path and the loader are stood
    // in for, inside this program, which holds the library's code.
    stand_in = {};
    stand_in.modulePath = L"C:\\diag\\a\xD800z\\OrvoMavroServiceManager.dll";
    const HMODULE program = GetModuleHandleW(nullptr);
    {
        // Both patches end with this block, before the results are checked, so later code in the
        // process gets the real calls again.
        ImportPatch name(program, "GetModuleFileNameW", reinterpret_cast<void*>(&StandInModuleFileName));
        ImportPatch load(program, "LoadLibraryExW", reinterpret_cast<void*>(&NotedLoad));
        ASSERT_TRUE(name.Applied() && load.Applied());
        TestLibrary library;
        EXPECT_FALSE(library.Load("OrvoMavroTestsCPU.dll"));
    }
    // Exactly two attempts: first the full path beside the module, then the bare name for the
    // system's search.
    ASSERT_EQ(stand_in.loads.size(), 2u);
    std::string units;  // of the folder's name as asked for
    // "C:\diag\" takes 8 units, so the next 3 are the folder's name. They are listed as numbers,
    // 97 55296 122 when kept, since a lone surrogate cannot be shown as UTF-8.
    for (wchar_t unit : stand_in.loads[0].substr(8, 3)) units += std::to_string(unit) + " ";
    EXPECT_TRUE(stand_in.loads[0] == L"C:\\diag\\a\xD800z\\OrvoMavroTestsCPU.dll") << units;
    EXPECT_EQ(stand_in.loads[1], std::wstring(L"OrvoMavroTestsCPU.dll"));
}

TEST(ModuleFileWindows, CodeLinkedIntoTheProgramNamesTheProgram)
{
    const platform::ModuleFileResult module = platform::OwnModuleFile();
    ASSERT_TRUE(module.ok) << module.failedStep << " " << module.error;
    wchar_t program[MAX_PATH];
    // A null module means the running program, which is the expected answer here because the
    // library's code is linked into it.
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_GT(length, 0u);
    // The path comes in UTF-8.
    EXPECT_EQ(std::filesystem::path(std::u8string(module.path.begin(), module.path.end())),
              std::filesystem::path(std::wstring(program, length)));
}

}  // namespace
}  // namespace ORVO_MAVRO_SVC_MGR

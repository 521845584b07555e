// An entry of a recycle bin swapped for a link to a folder or file outside,
// after the walk has listed the bin and before it opens the entry: what
// another user can do to their own folders while the service runs. The swap
// is made at that very moment from inside the plug-in's listing calls: the
// test replaces them in the plug-in's import table by ones that, once a
// listing names the entry, move it away and put the link in its place (by a
// Unix process, as only Unix links can be made under Wine).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "service_host.h"
#include "test_files.h"
#include "test_text.h"
#include "wine_support.h"

namespace voldex_test {
namespace {

// Points every import of `function` in the module's import table at
// `replacement` while it lives; `original` is what was there.
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* function, void* replacement) {
        auto* base = reinterpret_cast<BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0) {
            return;
        }
        for (auto* dll =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             dll->Name != 0; ++dll) {
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
                base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                    continue;
                }
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                    original_ = reinterpret_cast<void*>(slots->u1.Function);
                    if (!Write(slots, replacement)) {
                        throw std::runtime_error("cannot patch an import: error " +
                                                 std::to_string(::GetLastError()));
                    }
                    slots_.push_back(slots);
                }
            }
        }
    }
    ~ImportPatch() {
        for (IMAGE_THUNK_DATA* slot : slots_) {
            Write(slot, original_);
        }
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Applied() const { return !slots_.empty(); }
    void* original() const { return original_; }

private:
    static bool Write(IMAGE_THUNK_DATA* slot, void* value) {
        DWORD old = 0;
        if (!::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) {
            return false;
        }
        slot->u1.Function = reinterpret_cast<ULONG_PTR>(value);
        ::VirtualProtect(slot, sizeof *slot, old, &old);
        return true;
    }

    std::vector<IMAGE_THUNK_DATA*> slots_;
    void* original_ = nullptr;
};

// The swap to make once a listing names `name`.
struct Swap {
    std::wstring name;
    std::string unixFolder;  // that holds the entry
    std::string unixTarget;  // of the link put in its place
    bool done = false;
    std::string failure;  // of the swap, which cannot throw through the plug-in
};

// What the replacement listing calls reach: the real ones, and the swap
// to make while it is set.
struct {
    decltype(&::GetFileInformationByHandleEx) listByHandle = nullptr;
    decltype(&::FindFirstFileW) findFirst = nullptr;
    decltype(&::FindNextFileW) findNext = nullptr;
    Swap* swap = nullptr;
} hooks;

void SwapIfListed(const wchar_t* name, std::size_t length) {
    Swap* swap = hooks.swap;
    if (swap == nullptr || swap->done || !swap->failure.empty() ||
        swap->name != std::wstring_view(name, length)) {
        return;
    }
    try {
        const UnixResult swapped =
            RunUnixScript("mv -T \"$1/$2\" \"$1/$2.moved\" && ln -sT \"$3\" \"$1/$2\"\n",
                          {swap->unixFolder, Utf8(swap->name), swap->unixTarget});
        swap->done = swapped.status == 0;
        if (!swap->done) {
            swap->failure = "status " + std::to_string(swapped.status) + ": " + swapped.output;
        }
    } catch (const std::exception& error) {
        swap->failure = error.what();
    }
}

// The listing calls a walk may make: a handle's listing in records, or a
// path walk's listing entry by entry.
BOOL WINAPI ListByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD size) {
    const BOOL ok = hooks.listByHandle(file, kind, buffer, size);
    if (ok && (kind == FileIdBothDirectoryInfo || kind == FileIdBothDirectoryRestartInfo)) {
        const auto* record = static_cast<const BYTE*>(buffer);
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
            SwapIfListed(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (entry->NextEntryOffset == 0) {
                break;
            }
            record += entry->NextEntryOffset;
        }
    }
    return ok;
}

HANDLE WINAPI FindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW entry) {
    const HANDLE find = hooks.findFirst(pattern, entry);
    if (find != INVALID_HANDLE_VALUE) {
        SwapIfListed(entry->cFileName, std::wcslen(entry->cFileName));
    }
    return find;
}

BOOL WINAPI FindNext(HANDLE find, LPWIN32_FIND_DATAW entry) {
    const BOOL ok = hooks.findNext(find, entry);
    if (ok) {
        SwapIfListed(entry->cFileName, std::wcslen(entry->cFileName));
    }
    return ok;
}

HMODULE LoadedPlugIn() {
    const HMODULE plugIn = ::GetModuleHandleW(L"Voldex.dll");
    if (plugIn == nullptr) {
        throw std::runtime_error("the plug-in is not loaded");
    }
    return plugIn;
}

// The plug-in's listing calls make `swap` while it lives.
class SwapOnListing {
public:
    explicit SwapOnListing(Swap& swap)
        : plugIn_(LoadedPlugIn()),
          byHandle_(plugIn_, "GetFileInformationByHandleEx",
                    reinterpret_cast<void*>(&ListByHandle)),
          first_(plugIn_, "FindFirstFileW", reinterpret_cast<void*>(&FindFirst)),
          next_(plugIn_, "FindNextFileW", reinterpret_cast<void*>(&FindNext)) {
        if (!byHandle_.Applied() && !next_.Applied()) {
            throw std::runtime_error("the plug-in imports no listing call");
        }
        hooks.listByHandle = reinterpret_cast<decltype(hooks.listByHandle)>(byHandle_.original());
        hooks.findFirst = reinterpret_cast<decltype(hooks.findFirst)>(first_.original());
        hooks.findNext = reinterpret_cast<decltype(hooks.findNext)>(next_.original());
        hooks.swap = &swap;
    }
    ~SwapOnListing() { hooks.swap = nullptr; }
    SwapOnListing(const SwapOnListing&) = delete;
    SwapOnListing& operator=(const SwapOnListing&) = delete;

private:
    HMODULE plugIn_;
    ImportPatch byHandle_;
    ImportPatch first_;
    ImportPatch next_;
};

struct Counts {
    int folders;
    int files;
    long long bytes;
};

std::string CountsText(const Counts& counts) {
    return std::to_string(counts.folders) + R"(,"fileCount":)" + std::to_string(counts.files) +
           R"(,"sizeInBytes":)" + std::to_string(counts.bytes);
}

const std::string kUser = "S-1-5-21-1000";

// Which entry of the user's folder is swapped, for a link to what, and what
// the scans then count.
struct SwapCase {
    const char* entry;
    const char* other;   // the entry listed beside it
    const char* target;  // below the victim folder; "" for the folder itself
    Counts bin;          // command 0
    Counts user;         // command 2 on the user's folder
};

void PrintTo(const SwapCase& swap, std::ostream* out) {
    *out << swap.entry;
}

// Scans count files as listed, so a swapped file changes no count; a
// swapped folder is not counted, where counting it and what is behind its
// link would add two folders, three files and 600 bytes.
const SwapCase kSwaps[] = {
    {"sub", "sibling", "", {1, 1, 7}, {0, 1, 7}},
    {"sibling", "sub", "\\read-only", {3, 4, 13}, {2, 4, 13}},
};

// A drive whose recycle bin holds the user's folder with a read-only file
// "sibling" and a folder "sub", and a victim folder outside with the same
// names as "sub", read-only files among them.
class SwappedBinEntry : public ::testing::TestWithParam<SwapCase> {
protected:
    void SetUp() override {
        if (!UnderWine()) {
            GTEST_SKIP() << "swaps entries for Unix links of a Wine prefix";
        }
        MakeFolder(folder_.Path("drive"));
        drive_ = std::make_unique<MappedDrive>(UnixPath(folder_.Path("drive")));
        MakeFolder(Bin());
        MakeFolder(User());
        WriteFile(User() + "\\sibling", 7);
        SetReadOnly(User() + "\\sibling");
        for (const auto& [folder, scale] : {std::pair{User() + "\\sub", 1}, {Victim(), 100}}) {
            MakeFolder(folder);
            MakeFolder(folder + "\\nested");
            WriteFile(folder + "\\plain", 1 * scale);
            WriteFile(folder + "\\read-only", 2 * scale);
            SetReadOnly(folder + "\\read-only");
            WriteFile(folder + "\\nested\\inner", 3 * scale);
            SetReadOnly(folder + "\\nested\\inner");
        }
        swap_.name = Utf16(GetParam().entry);
        swap_.unixFolder = UnixPath(User());
        swap_.unixTarget = UnixPath(Victim() + GetParam().target);
    }

    std::string Bin() const { return drive_->Root() + "$Recycle.Bin"; }
    std::string User() const { return Bin() + "\\" + kUser; }
    std::string Victim() const { return folder_.Path("victim"); }
    std::string LetterRequest() const {
        return std::string(R"({"driveLetter":")") + drive_->letter() + "\"}";
    }

    // Puts the entry back where the swap found it.
    void Undo() {
        const UnixResult undone = RunUnixScript("rm \"$1/$2\" && mv -T \"$1/$2.moved\" \"$1/$2\"\n",
                                                {swap_.unixFolder, GetParam().entry});
        ASSERT_EQ(undone.status, 0) << undone.output;
        swap_.done = false;
    }

    void ExpectVictimIntact() {
        ASSERT_TRUE(Exists(Victim()));
        ASSERT_TRUE(Exists(Victim() + "\\nested"));
        EXPECT_THAT(FolderNames(Victim()), ::testing::ElementsAre("nested", "plain", "read-only"));
        EXPECT_THAT(FolderNames(Victim() + "\\nested"), ::testing::ElementsAre("inner"));
        EXPECT_EQ(FileSize(Victim() + "\\plain"), 100u);
        EXPECT_EQ(FileSize(Victim() + "\\read-only"), 200u);
        EXPECT_EQ(FileSize(Victim() + "\\nested\\inner"), 300u);
        EXPECT_TRUE(IsReadOnly(Victim() + "\\read-only"));
        EXPECT_TRUE(IsReadOnly(Victim() + "\\nested\\inner"));
    }

    TempFolder folder_;
    std::unique_ptr<MappedDrive> drive_;
    Swap swap_;
};

INSTANTIATE_TEST_SUITE_P(FolderAndFile, SwappedBinEntry, ::testing::ValuesIn(kSwaps));

TEST_P(SwappedBinEntry, EmptyingLeavesTheLinkAndDeletesNothingBehindIt) {
    ServiceHost host;
    Reply reply;
    {
        SwapOnListing swapping(swap_);
        reply = host.Call(3, LetterRequest());
    }
    ASSERT_TRUE(swap_.done) << swap_.failure;
    EXPECT_EQ(reply.code, ResultCode::Success);
    EXPECT_EQ(reply.text, "{\"result\":{" + SuccessStatus() + "}}");
    ExpectVictimIntact();
    // The swapped entry is neither entered nor removed; what was listed
    // beside it is gone.
    const std::vector<std::string> left = FolderNames(User());
    EXPECT_THAT(left, ::testing::Contains(GetParam().entry));
    EXPECT_THAT(left, ::testing::Not(::testing::Contains(GetParam().other)));
}

TEST_P(SwappedBinEntry, ScansCountNothingBehindTheLink) {
    const struct {
        int command;
        std::string request;
        Counts counts;
    } cases[] = {
        {0, LetterRequest(), GetParam().bin},
        {2, R"({"path":")" + JsonEscaped(User()) + "\"}", GetParam().user},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        if (swap_.done) {
            ASSERT_NO_FATAL_FAILURE(Undo());
        }
        ServiceHost host;
        Reply reply;
        {
            SwapOnListing swapping(swap_);
            reply = host.Call(c.command, c.request);
        }
        ASSERT_TRUE(swap_.done) << swap_.failure;
        EXPECT_EQ(reply.code, ResultCode::Success);
        EXPECT_THAT(reply.text, ::testing::HasSubstr("Count\":" + CountsText(c.counts) + "}"));
    }
    ExpectVictimIntact();
}

}  // namespace
}  // namespace voldex_test

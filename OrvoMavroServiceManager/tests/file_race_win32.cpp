// The other program's step runs inside a stand-in for MoveFileExW that takes
// this program's import slot of that function while a test has armed it:
// every call in the program goes through that one slot, the standard
// library's std::filesystem::rename and the library's own moves alike (both
// linked in statically). The stand-in then calls the system's function.
// Backups that cannot move: backup 1 held open without delete sharing, as a
// log viewer holds it; neither it nor a file replacing it can move.
#include "file_race.h"

#include <windows.h>

#include <fstream>

#include <gtest/gtest.h>

// The program's import slot of MoveFileExW, filled in by the loader.
extern "C" decltype(&MoveFileExW) __imp_MoveFileExW;

namespace orvo_test {

namespace {

BeforeMove* armed = nullptr;
decltype(&MoveFileExW) systemMove = nullptr;

BOOL WINAPI StandInMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (armed != nullptr) {
        armed->Reached(from, to);
    }
    return systemMove(from, to, flags);
}

void FillSlot(decltype(&MoveFileExW) function)
{
    DWORD protection = 0;
    if (!VirtualProtect(&__imp_MoveFileExW, sizeof function, PAGE_READWRITE, &protection)) {
        ADD_FAILURE() << "import slot not writable: " << GetLastError();
        return;
    }
    __imp_MoveFileExW = function;
    VirtualProtect(&__imp_MoveFileExW, sizeof function, protection, &protection);
}

}  // namespace

BeforeMove::BeforeMove(std::filesystem::path from, std::filesystem::path to,
                       std::function<void()> action)
    : from_(std::move(from)), to_(std::move(to)), action_(std::move(action))
{
    armed = this;
    systemMove = __imp_MoveFileExW;
    FillSlot(&StandInMove);
}

BeforeMove::~BeforeMove()
{
    FillSlot(systemMove);
    armed = nullptr;
}

std::vector<MoveWay> MoveWays()
{
    return {{"MoveFileExW", [] { return std::shared_ptr<void>(); }}};
}

StuckBackups::StuckBackups(const std::function<std::string(int)>& backup)
{
    const std::string first = backup(1);
    std::ofstream(first, std::ios::binary) << "backup 1";
    HANDLE held = CreateFileW(std::filesystem::path(first).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "backup 1 not held: " << GetLastError();
        return;
    }
    hold_ = std::shared_ptr<void>(held, CloseHandle);
}

StuckBackups::~StuckBackups() = default;

}  // namespace orvo_test

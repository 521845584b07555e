// The other program's step runs inside this program's own rename,
// renameat2 and link, which stand in for the C library's: the dynamic
// linker binds the standard library's calls to them (std::filesystem::rename
// calls rename), and the library's objects, linked into this program, call
// them directly; they are exported for that, whatever this folder's
// visibility. Each forwards to the C library's function (dlsym with
// RTLD_NEXT) and does nothing else unless a test has armed it.
// Backups that cannot move: folders that are not empty (a file cannot
// replace a folder, a folder cannot replace a folder that is not empty, and
// such a folder cannot be removed; root is no exception).
#include "file_race.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace orvo_test {

namespace {

BeforeMove* armed = nullptr;
// errno of a move that asks for RENAME_NOREPLACE, as a file system without
// the flag answers; 0 passes it on.
int refusal = 0;
int refused = 0;

template <typename Function>
Function Real(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Function>(function);
}

void Reached(const char* from, const char* to)
{
    if (armed != nullptr) {
        armed->Reached(from, to);
    }
}

std::shared_ptr<void> Refuse(int error)
{
    refusal = error;
    refused = 0;
    return std::shared_ptr<void>(nullptr, [](void*) {
        refusal = 0;
        EXPECT_GT(refused, 0) << "no move asked for RENAME_NOREPLACE";
    });
}

}  // namespace

BeforeMove::BeforeMove(std::filesystem::path from, std::filesystem::path to,
                       std::function<void()> action)
    : from_(std::move(from)), to_(std::move(to)), action_(std::move(action))
{
    armed = this;
}

BeforeMove::~BeforeMove()
{
    armed = nullptr;
}

std::vector<MoveWay> MoveWays()
{
    return {
        {"renameat2", [] { return std::shared_ptr<void>(); }},
        {"link and unlink where the flag is refused (EINVAL)", [] { return Refuse(EINVAL); }},
        {"link and unlink where the flag is unknown (ENOSYS)", [] { return Refuse(ENOSYS); }},
    };
}

StuckBackups::StuckBackups(const std::function<std::string(int)>& backup)
{
    // 51: the rotation moves backup 50 there when it cannot delete it.
    for (int n = 1; n <= 51; ++n) {
        std::filesystem::create_directory(backup(n));
        std::ofstream(backup(n) + "/keep") << "x";
    }
}

StuckBackups::~StuckBackups() = default;

}  // namespace orvo_test

extern "C" [[gnu::visibility("default")]] int rename(const char* from, const char* to) noexcept
{
    static const auto real = orvo_test::Real<int (*)(const char*, const char*)>("rename");
    orvo_test::Reached(from, to);
    return real(from, to);
}

extern "C" [[gnu::visibility("default")]] int renameat2(int fromFolder, const char* from,
                                                        int toFolder, const char* to,
                                                        unsigned int flags) noexcept
{
    static const auto real =
        orvo_test::Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    orvo_test::Reached(from, to);
    if (orvo_test::refusal != 0 && (flags & RENAME_NOREPLACE) != 0) {
        ++orvo_test::refused;
        errno = orvo_test::refusal;
        return -1;
    }
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" [[gnu::visibility("default")]] int link(const char* from, const char* to) noexcept
{
    static const auto real = orvo_test::Real<int (*)(const char*, const char*)>("link");
    orvo_test::Reached(from, to);
    return real(from, to);
}

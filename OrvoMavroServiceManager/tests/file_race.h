// Races with another program, staged so that they happen every time: the
// other program's step runs at the very moment this program moves a file.
// One implementation per platform (file_race_*.cpp).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvo_test {

// While it lives, runs `action` once, just before this test program moves
// `from` to `to` (by whichever call of the file system the move is made),
// as another program acting at that moment would.
class BeforeMove {
public:
    BeforeMove(std::filesystem::path from, std::filesystem::path to, std::function<void()> action);
    ~BeforeMove();
    BeforeMove(const BeforeMove&) = delete;
    BeforeMove& operator=(const BeforeMove&) = delete;

    bool Ran() const { return ran_; }

    // For the platform's stand-ins of the move calls.
    void Reached(const std::filesystem::path& from, const std::filesystem::path& to)
    {
        if (!ran_ && from == from_ && to == to_) {
            ran_ = true;
            action_();
        }
    }

private:
    std::filesystem::path from_;
    std::filesystem::path to_;
    std::function<void()> action_;
    bool ran_ = false;
};

// One way this platform's file systems may take a move that must not
// replace; `arm` makes the test program's moves go that way until what it
// returns is released.
struct MoveWay {
    std::string name;
    std::function<std::shared_ptr<void>()> arm;
};

// Every way the platform's move to a free name must work in.
std::vector<MoveWay> MoveWays();

// Backups (`backup(n)` names number n) that no rotation can move, nor move
// the log into, while the object lives, as this platform can stage it.
class StuckBackups {
public:
    explicit StuckBackups(const std::function<std::string(int)>& backup);
    ~StuckBackups();
    StuckBackups(const StuckBackups&) = delete;
    StuckBackups& operator=(const StuckBackups&) = delete;

private:
    std::shared_ptr<void> hold_;
};

}  // namespace orvo_test

// Programs that a test starts as processes of their own and lets begin their
// work at one moment: each is started with its standard input at a gate and
// waits for the input to end, which Open gives all of them at once. One
// implementation per platform (gated_processes_*.cpp).
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvo_test {

class GatedProcesses {
public:
    GatedProcesses();
    // Ends by force those still running.
    ~GatedProcesses();
    GatedProcesses(const GatedProcesses&) = delete;
    GatedProcesses& operator=(const GatedProcesses&) = delete;

    // Starts `program` with `arguments` (without the program's own name), its
    // standard input at the gate and its other streams this program's. False
    // when it could not be started.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments);

    // Ends the standard input of every program started.
    void Open();

    // The exit codes of the programs in the order they were started, once
    // every one has ended; none when they have not all ended within `limit`.
    std::optional<std::vector<int>> Wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<int> codes;
        for (size_t index = 0; index < Started(); ++index) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const std::optional<int> code = WaitFor(index, std::max(left, std::chrono::milliseconds(0)));
            if (!code) {
                return std::nullopt;
            }
            codes.push_back(*code);
        }
        return codes;
    }

private:
    size_t Started() const;
    // The exit code of the program started as number `index`, once it has
    // ended; none when it has not within `limit`.
    std::optional<int> WaitFor(size_t index, std::chrono::milliseconds limit);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvo_test

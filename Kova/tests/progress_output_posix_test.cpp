// Standard output as the program finds it: a terminal gets each progress
// line as it ends, a file gets them in blocks. File descriptor 1 is pointed
// at a pseudo-terminal or a file for a moment, as when the program starts.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "analyzer/printing.h"
#include "platform/standard_output.h"
#include "temp_folder.h"

namespace kova {
namespace {

// Points file descriptor 1 at `fd` while it lives, and the engine's output
// at standard output as the program starts with it.
class StandardOutputOn {
public:
    explicit StandardOutputOn(int fd) : saved_(::dup(STDOUT_FILENO)) {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(fd, STDOUT_FILENO);
        reset_output_sink();
    }
    ~StandardOutputOn() {
        flush_output();
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        reset_output_sink();
    }
    StandardOutputOn(const StandardOutputOn&) = delete;
    StandardOutputOn& operator=(const StandardOutputOn&) = delete;

private:
    int saved_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the terminal's other side has to read, waiting at most a few seconds.
std::string read_terminal(int master) {
    std::string text;
    pollfd ready{master, POLLIN, 0};
    char buffer[256];
    while (::poll(&ready, 1, text.empty() ? 5000 : 0) == 1) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

TEST(ProgressOutputPosix, ATerminalGetsEachLineAsItEnds) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    bool is_terminal = false;
    std::string shown;
    {
        const StandardOutputOn on(terminal);
        is_terminal = platform::standard_output_is_terminal();
        print("shown at once");
        // Read before the end of the run flushes whatever is left.
        shown = read_terminal(master);
    }
    EXPECT_TRUE(is_terminal);
    // The terminal writes its line end as CR LF.
    EXPECT_EQ(shown, "shown at once\r\n");
    ::close(terminal);
    ::close(master);
}

TEST(ProgressOutputPosix, AFileGetsTheLinesInBlocks) {
    test::TempFolder folder;
    const std::string path = (folder.path() / "out.txt").string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    bool is_terminal = true;
    std::string before_flush;
    {
        const StandardOutputOn on(file);
        is_terminal = platform::standard_output_is_terminal();
        print("kept for a while");
        before_flush = read_file(path);
    }
    EXPECT_FALSE(is_terminal);
    EXPECT_EQ(before_flush, "");
    EXPECT_EQ(read_file(path), "kept for a while\n");
    ::close(file);
}

}  // namespace
}  // namespace kova

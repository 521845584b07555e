// A report whose size is not known beforehand (here a named pipe) is read in
// pieces and gives what the file gives.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "analyzer/sleepstudy_parser.h"
#include "records_test_support.h"

namespace kova {
namespace {

TEST(SleepstudyParserPosix, AReportOfUnknownSizeReadsInPieces) {
    const auto source = test::sleepstudy_data("kinds.xml");
    std::ifstream in(source, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Far more than one piece, with the entries at the end.
    const std::string padding = "<!-- " + std::string(300 * 1024, 'x') + " -->\n";
    const std::size_t root = bytes.find("<SleepStudy");
    const std::string report = bytes.substr(0, root) + padding + bytes.substr(root);

    test::TempDir dir;
    const auto pipe = dir.path() / "report.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Should the reading stop early, the writing fails instead of ending
    // the test program.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        out << report;
    });
    SleepStudyHistory from_pipe;
    try {
        from_pipe = read_sleepstudy_report(pipe.string());
    } catch (...) {
        writer.join();
        std::signal(SIGPIPE, previous);
        throw;
    }
    writer.join();
    std::signal(SIGPIPE, previous);

    const SleepStudyHistory from_file = read_sleepstudy_report(source.string());
    EXPECT_EQ(from_pipe.system_state_history, from_file.system_state_history);
    EXPECT_EQ(from_pipe.power_state_history, from_file.power_state_history);
    EXPECT_EQ(from_pipe.system_state_history.size(), 7u);
}

}  // namespace
}  // namespace kova

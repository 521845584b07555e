// A report far larger than its entries (padded with blank lines) is analysed
// by the Kova program as the plain report is, in memory that does not grow
// with the file.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kova_installation.h"

namespace kova {
namespace {

namespace fs = std::filesystem;
using test::Installation;
using test::kSampleReport;
using test::read_file;

// The largest resident size of the children waited for so far, in bytes.
std::int64_t children_peak_memory() {
    rusage usage{};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

// `text` with blank lines inserted after its root element's start tag, up
// to `size` bytes in all; the blanks are written in large blocks.
void write_padded(const fs::path& path, const std::string& text, std::uintmax_t size) {
    const std::size_t at = text.find('>', text.find("<SleepStudy")) + 1;
    std::string block;
    for (int line = 0; line < 8 * 1024; ++line) block.append(1023, ' ').push_back('\n');
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(at));
    for (std::uintmax_t left = size - text.size(); left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    out.write(text.data() + at, static_cast<std::streamsize>(text.size() - at));
    out.close();
    ASSERT_TRUE(out) << path;
    ASSERT_EQ(fs::file_size(path), size);
}

// Just over 1 GiB, which the parser's one-piece buffer cannot take, around
// the 158 KB of the sample report. The peak may exceed the plain run's by a little (read buffers,
// room set aside for the entries, of which only what is written counts), but
// never by anything near the file's size.
TEST(KovaProgramLargeReport, AReportPaddedPastOneGibibyteGivesThePlainRunInBoundedMemory) {
    constexpr std::uintmax_t padded_size = (std::uintmax_t{1} << 30) + 1;
    constexpr std::int64_t allowed_growth = 32 << 20;
    Installation kova;
    const std::string name = "sleepstudy_28.xml";

    kova.put_report(kSampleReport, name);
    ASSERT_EQ(kova.run({name}), 0) << kova.error_text();
    const std::string plain_output = kova.output();
    const std::string plain_record = read_file(kova.working_folder() / "wmi_of_idle_intervals.txt");
    const std::int64_t plain_peak = children_peak_memory();
    ASSERT_GT(plain_peak, 0);

    write_padded(kova.log_folder() / name, read_file(kSampleReport), padded_size);
    fs::remove(kova.working_folder() / "wmi_of_idle_intervals.txt");
    const int status = kova.run({name});
    // The padded file goes at once: the test folder lies on a shared disk.
    fs::remove(kova.log_folder() / name);
    ASSERT_EQ(status, 0) << kova.error_text();
    EXPECT_EQ(kova.output(), plain_output);
    EXPECT_EQ(read_file(kova.working_folder() / "wmi_of_idle_intervals.txt"), plain_record);
    // The largest of both runs: the padded one's when it is the larger.
    const std::int64_t peak = children_peak_memory();
    EXPECT_LE(peak, plain_peak + allowed_growth) << "plain run " << plain_peak << " bytes, padded run " << peak;
}

}  // namespace
}  // namespace kova

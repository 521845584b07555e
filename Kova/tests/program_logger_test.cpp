#include "logger/program_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/local_time.h"
#include "tests/temp_folder.h"

namespace kova {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string& text, const std::string& line_end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(line_end, start)) != std::string::npos; start = end + line_end.size()) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text does not end with a line end";
    return lines;
}

// "YYYY-MM-DD HH:MM:SS,mmm" followed by `rest`.
bool stamped(std::string_view line, std::string_view rest) {
    constexpr std::string_view shape = "0000-00-00 00:00:00,000";
    if (line.size() != shape.size() + rest.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == '0' ? !digit : line[i] != shape[i]) return false;
    }
    return line.substr(shape.size()) == rest;
}

class ProgramLoggerTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    std::filesystem::path log_path = folder.path() / "Kova.log";
    std::ostringstream console;
};

TEST_F(ProgramLoggerTest, WritesFileRecordWithNameAndLevelAndShortConsoleCopy) {
    {
        Kova_Logger logger(log_path.string(), console);
        logger.info("Kova is online");
    }
    const std::string file = read_file(log_path);
    EXPECT_TRUE(stamped(file, " [Kova] INFO  Kova is online\r\n")) << file;
    EXPECT_TRUE(stamped(console.str(), " Kova is online\n")) << console.str();
    // One time stamp per record, the same in both outputs.
    EXPECT_EQ(file.substr(0, 23), console.str().substr(0, 23));
}

// Read from the clock the logger stamps with: a coarser clock may lag it
// and put `before` after the record near a second's boundary.
TEST_F(ProgramLoggerTest, TimeStampIsTheLocalTimeOfTheRecord) {
    using namespace std::chrono;
    Kova_Logger logger(log_path.string(), console);
    const auto before = floor<milliseconds>(platform::local_now());
    logger.info("now");
    const auto after = floor<milliseconds>(platform::local_now());

    const std::string stamp = console.str().substr(0, 23);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d,%3d", &year, &month, &day, &hour, &minute, &second,
                          &millisecond),
              7)
        << console.str();
    const local_time<milliseconds> logged =
        local_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second} +
        milliseconds{millisecond};
    EXPECT_GE(logged, before) << stamp;
    EXPECT_LE(logged, after) << stamp;
}

TEST_F(ProgramLoggerTest, AppendsToAnExistingFileAndFlushesEveryRecord) {
    {
        std::ofstream old(log_path, std::ios::binary);
        old << "earlier run\r\n";
    }
    Kova_Logger logger(log_path.string(), console);
    logger.info("first");
    // Readable while the logger still holds the file open.
    const auto lines = split(read_file(log_path), "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_TRUE(lines[1].ends_with(" [Kova] INFO  first")) << lines[1];
}

TEST_F(ProgramLoggerTest, FileThatCannotBeOpenedIsAnError) {
    EXPECT_THROW(Kova_Logger((folder.path() / "missing" / "Kova.log").string(), console), std::runtime_error);
}

TEST_F(ProgramLoggerTest, FillsPlaceholdersWithArgumentTexts) {
    Kova_Logger logger(log_path.string(), console);
    using std::chrono::year_month_day;
    using namespace std::chrono_literals;
    logger.info("generating sleepstudy with default days - %s", std::string("14"));
    logger.info("trying to re-create reciver #%s", 3);
    logger.info("start from: %s", year_month_day{2021y / 6 / 1});
    logger.info("new start: %s", std::chrono::local_days{2021y / 12 / 24});
    logger.info("%s and %s", "a", 42L);
    // Outside text is inserted, never read as a format.
    logger.info("Pemrow send invalid request: %s", std::string("%s%s %d"));
    // A message without arguments is written as it stands.
    logger.info("100%s sure");
    // A placeholder without an argument stays.
    logger.info("%s then %s", "one");

    const std::vector<std::string> expected = {
        "generating sleepstudy with default days - 14",
        "trying to re-create reciver #3",
        "start from: 2021-06-01",
        "new start: 2021-12-24",
        "a and 42",
        "Pemrow send invalid request: %s%s %d",
        "100%s sure",
        "one then %s",
    };
    const auto lines = split(console.str(), "\n");
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].substr(24), expected[i]);
}

TEST_F(ProgramLoggerTest, LineEndsInsideAMessageBecomeCrLfInTheFile) {
    {
        Kova_Logger logger(log_path.string(), console);
        logger.info("request: %s", std::string("a\nb"));
    }
    const auto lines = split(read_file(log_path), "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("INFO  request: a")) << lines[0];
    EXPECT_EQ(lines[1], "b");
}

TEST_F(ProgramLoggerTest, ErrorRecordCarriesTheDescriptionAndTheChainOfFailures) {
    {
        Kova_Logger logger(log_path.string(), console);
        try {
            try {
                throw std::invalid_argument("bad attribute");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("cannot parse report"));
            }
        } catch (...) {
            logger.error("Kova crashed. Error: %s", std::current_exception());
        }
        logger.info("after");
    }
    const auto file = split(read_file(log_path), "\r\n");
    ASSERT_EQ(file.size(), 5u);
    EXPECT_TRUE(stamped(file[0], " [Kova] ERROR Kova crashed. Error: cannot parse report")) << file[0];
    EXPECT_EQ(file[1], "Failure trace (outermost first):");
    EXPECT_NE(file[2].find("cannot parse report"), std::string::npos) << file[2];
    EXPECT_NE(file[3].find("std::invalid_argument: bad attribute"), std::string::npos) << file[3];
    EXPECT_TRUE(file[4].ends_with("INFO  after"));

    const auto shown = split(console.str(), "\n");
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].substr(24), "Kova crashed. Error: cannot parse report");
    EXPECT_EQ(shown[1], file[1]);
    EXPECT_EQ(shown[3], file[3]);
}

TEST_F(ProgramLoggerTest, ErrorRecordOfAFailureThatIsNoStandardException) {
    Kova_Logger logger(log_path.string(), console);
    try {
        throw 7;
    } catch (...) {
        logger.error("Kova crashed. Error: %s", std::current_exception());
    }
    const auto shown = split(console.str(), "\n");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].substr(24), "Kova crashed. Error: unknown error");
}

// Also with two loggers on one file, as two runs in one folder have: each
// record lands at the file's end, none on another's place.
TEST_F(ProgramLoggerTest, RecordsFromSeveralThreadsStayWhole) {
    static constexpr int THREADS = 4;
    static constexpr int RECORDS = 300;
    for (const int loggers : {1, 2}) {
        SCOPED_TRACE(loggers);
        std::filesystem::remove(log_path);
        std::ostringstream consoles[2];
        {
            // A console each: a logger guards its own console only.
            std::vector<std::unique_ptr<Kova_Logger>> held;
            for (int l = 0; l < loggers; ++l) {
                held.push_back(std::make_unique<Kova_Logger>(log_path.string(), consoles[l]));
            }
            std::vector<std::thread> writers;
            for (int t = 0; t < THREADS; ++t) {
                writers.emplace_back([&logger = *held[t % loggers], t] {
                    for (int i = 0; i < RECORDS; ++i) logger.info("writer %s record %s of a longer message", t, i);
                });
            }
            for (auto& writer : writers) writer.join();
        }
        // Each writer's records, whole and in its own order.
        const auto check = [](const std::vector<std::string>& lines, std::string_view before) {
            std::vector<int> next(THREADS, 0);
            for (const auto& line : lines) {
                const std::size_t at = line.find(" writer ");
                ASSERT_NE(at, std::string::npos) << line;
                const int t = line[at + 8] - '0';
                ASSERT_TRUE(t >= 0 && t < THREADS) << line;
                const std::string rest = std::string(before) + "writer " + std::to_string(t) + " record " +
                                         std::to_string(next[t]++) + " of a longer message";
                ASSERT_TRUE(stamped(line, rest)) << line;
            }
            for (int n : next) EXPECT_EQ(n, RECORDS);
        };
        const auto file = split(read_file(log_path), "\r\n");
        const auto shown = split(consoles[0].str() + consoles[1].str(), "\n");
        ASSERT_EQ(file.size(), static_cast<std::size_t>(THREADS * RECORDS));
        ASSERT_EQ(shown.size(), file.size());
        check(file, " [Kova] INFO  ");
        check(shown, " ");
    }
}

// The console copy is written past the stream tied to the console: standard
// error is tied to standard output, whose flush could wait on a full pipe.
TEST_F(ProgramLoggerTest, TheConsoleCopyDoesNotFlushTheStreamTiedToIt) {
    struct SyncCounter : std::stringbuf {
        int syncs = 0;
        int sync() override {
            ++syncs;
            return 0;
        }
    } tied_buffer;
    std::ostream tied(&tied_buffer);
    console.tie(&tied);
    Kova_Logger logger(log_path.string(), console);
    logger.info("a record");
    logger.info_without_output("on_exit");
    EXPECT_EQ(tied_buffer.syncs, 0);
    EXPECT_NE(console.str().find(" on_exit\n"), std::string::npos) << console.str();
}

// The program's output goes first before a record, except before the one
// that must not wait on it.
TEST_F(ProgramLoggerTest, OnlyTheRecordWithoutOutputSkipsTheOutputBeforeIt) {
    Kova_Logger logger(log_path.string(), console);
    int sent = 0;
    logger.set_before_record([&sent] { ++sent; });
    logger.info("one");
    logger.info_without_output("two");
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(split(console.str(), "\n").size(), 2u);
}

// Another program moved the held file aside, or put another file under its
// name: the next record goes to the file that the name leads to now.
TEST_F(ProgramLoggerTest, ARecordFollowsTheNameWhenAnotherProgramTookTheFileAway) {
    const std::filesystem::path moved_path = folder.path() / "moved.log";
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another file under the name" : "no file under the name");
        std::filesystem::remove(log_path);
        std::filesystem::remove(moved_path);
        Kova_Logger logger(log_path.string(), console);
        logger.info("before");
        std::error_code failed;
        std::filesystem::rename(log_path, moved_path, failed);
        ASSERT_FALSE(failed) << "a held log must be movable: " << failed.message();
        if (replaced) {
            std::ofstream(folder.path() / "other.log", std::ios::binary) << "other\r\n";
            std::filesystem::rename(folder.path() / "other.log", log_path);
        }
        logger.info("after");

        const auto moved = split(read_file(moved_path), "\r\n");
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(moved[0].ends_with(" [Kova] INFO  before")) << moved[0];
        auto lines = split(read_file(log_path), "\r\n");
        if (replaced) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "other");
            lines.erase(lines.begin());
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with(" [Kova] INFO  after")) << lines[0];
    }
}

class MainLogRotationTest : public ProgramLoggerTest {
protected:
    std::filesystem::path previous_path = folder.path() / "Kova_prev.log";

    void write_old_log(std::size_t size) {
        std::ofstream old(log_path, std::ios::binary);
        old << std::string(size - 2, 'o') << "\r\n";
    }
};

// Moved by the first record that finds it larger than the size, whole, to
// the previous log's name, replacing what was there.
TEST_F(MainLogRotationTest, TheRecordThatFindsTheFilePastTheSizeMovesItFirst) {
    for (const std::size_t size : {1000u, 1001u}) {
        SCOPED_TRACE(size);
        write_old_log(size);
        {
            std::ofstream older(previous_path, std::ios::binary);
            older << "older\r\n";
        }
        Kova_Logger logger(log_path.string(), console, LogRotation{previous_path.string(), 1000});
        logger.info("the record");
        const std::string old_text = std::string(size - 2, 'o') + "\r\n";
        if (size == 1000u) {
            EXPECT_EQ(read_file(previous_path), "older\r\n");
            EXPECT_EQ(read_file(log_path).substr(0, size), old_text);
        } else {
            EXPECT_EQ(read_file(previous_path), old_text);
            const auto lines = split(read_file(log_path), "\r\n");
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(stamped(lines[0], " [Kova] INFO  the record")) << lines[0];
        }
    }
}

// Records from several threads while the file is moved again and again:
// each file holds whole records only, the one moved aside ends at the first
// record past the size, and the newest record is in the new file.
TEST_F(MainLogRotationTest, RecordsStayWholeWhileTheFileIsMoved) {
    static constexpr int THREADS = 4;
    static constexpr int RECORDS = 300;
    static constexpr std::size_t SIZE = 5000;
    {
        Kova_Logger logger(log_path.string(), console, LogRotation{previous_path.string(), SIZE});
        std::vector<std::thread> writers;
        for (int t = 0; t < THREADS; ++t) {
            writers.emplace_back([&logger, t] {
                for (int i = 0; i < RECORDS; ++i) logger.info("writer %s record %s of a longer message", t, i);
            });
        }
        for (auto& writer : writers) writer.join();
    }
    std::size_t longest = 0;
    for (const auto& path : {previous_path, log_path}) {
        for (const std::string& line : split(read_file(path), "\r\n")) {
            ASSERT_NE(line.find(" [Kova] INFO  writer "), std::string::npos) << line;
            ASSERT_TRUE(line.ends_with(" of a longer message")) << line;
            longest = std::max(longest, line.size() + 2);
        }
    }
    const auto previous_size = std::filesystem::file_size(previous_path);
    EXPECT_GT(previous_size, SIZE);
    EXPECT_LE(previous_size, SIZE + longest);
    EXPECT_LE(std::filesystem::file_size(log_path), SIZE + longest);
    // The last record written, some writer's last, is the new file's last.
    const auto newest = split(read_file(log_path), "\r\n");
    ASSERT_FALSE(newest.empty());
    EXPECT_NE(newest.back().find(" record " + std::to_string(RECORDS - 1) + " of"), std::string::npos)
        << newest.back();
    // Every record reached the console.
    EXPECT_EQ(split(console.str(), "\n").size(), static_cast<std::size_t>(THREADS * RECORDS));
}

// Two programs log to one file, each moving it once it is past the size.
// The one that did not move it follows the name at its next record, and
// never moves the other's new file in turn: the previous log is always a
// whole file that grew past the size, and the two files hold the newest
// records without a gap.
TEST_F(MainLogRotationTest, TwoLoggersOnOneFileFollowEachOthersMoves) {
    static constexpr std::size_t SIZE = 1000;
    static constexpr int RECORDS = 100;
    write_old_log(SIZE + 1);
    const std::string old_text = read_file(log_path);
    Kova_Logger first(log_path.string(), console, LogRotation{previous_path.string(), SIZE});
    Kova_Logger second(log_path.string(), console, LogRotation{previous_path.string(), SIZE});
    const auto record = [&](int i) { (i % 2 == 0 ? first : second).info("record %s of a longer message", i); };

    record(0);
    record(1);
    EXPECT_EQ(read_file(previous_path), old_text);
    auto lines = split(read_file(log_path), "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(stamped(lines[0], " [Kova] INFO  record 0 of a longer message")) << lines[0];
    EXPECT_TRUE(stamped(lines[1], " [Kova] INFO  record 1 of a longer message")) << lines[1];

    for (int i = 2; i < RECORDS; ++i) record(i);
    const std::string previous = read_file(previous_path);
    ASSERT_NE(previous, old_text) << "the file was not moved again";
    EXPECT_GT(previous.size(), SIZE);
    lines = split(previous, "\r\n");
    const std::size_t in_previous = lines.size();
    for (const std::string& line : split(read_file(log_path), "\r\n")) lines.push_back(line);
    EXPECT_LE(std::filesystem::file_size(log_path), SIZE + lines.back().size() + 2);
    const int oldest = RECORDS - static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string rest =
            " [Kova] INFO  record " + std::to_string(oldest + static_cast<int>(i)) + " of a longer message";
        ASSERT_TRUE(stamped(lines[i], rest)) << (i < in_previous ? "previous: " : "log: ") << lines[i];
    }
}

// The same from several threads of each, and then one last record from
// each logger, which both must write to the file under the name. The two
// files hold each writer's newest records up to its last without a gap, and
// the previous log is a whole file.
TEST_F(MainLogRotationTest, TwoLoggersMovingTheFileFromSeveralThreadsKeepTheNewestRecords) {
    static constexpr int LOGGERS = 2;
    static constexpr int THREADS = 2;
    static constexpr int RECORDS = 300;
    static constexpr std::size_t SIZE = 5000;
    {
        // A console each: a logger guards its own console only.
        std::ostringstream consoles[LOGGERS];
        std::vector<std::unique_ptr<Kova_Logger>> loggers;
        for (int l = 0; l < LOGGERS; ++l) {
            loggers.push_back(std::make_unique<Kova_Logger>(log_path.string(), consoles[l],
                                                            LogRotation{previous_path.string(), SIZE}));
        }
        std::vector<std::thread> writers;
        for (int w = 0; w < LOGGERS * THREADS; ++w) {
            writers.emplace_back([&logger = *loggers[w % LOGGERS], w] {
                for (int i = 0; i < RECORDS; ++i) logger.info("writer %s record %s of a longer message", w, i);
            });
        }
        for (auto& writer : writers) writer.join();
        for (int l = 0; l < LOGGERS; ++l) loggers[l]->info("last record of logger %s", l);
    }
    EXPECT_GT(std::filesystem::file_size(previous_path), SIZE);

    const auto log = split(read_file(log_path), "\r\n");
    ASSERT_GE(log.size(), static_cast<std::size_t>(LOGGERS));
    for (int l = 0; l < LOGGERS; ++l) {
        EXPECT_TRUE(log[log.size() - LOGGERS + l].ends_with(" [Kova] INFO  last record of logger " + std::to_string(l)))
            << log[log.size() - LOGGERS + l];
    }
    std::vector<std::string> lines = split(read_file(previous_path), "\r\n");
    lines.insert(lines.end(), log.begin(), log.end() - LOGGERS);
    std::vector<std::vector<int>> seen(LOGGERS * THREADS);
    for (const std::string& line : lines) {
        int w = -1;
        int i = -1;
        const std::size_t at = line.find(" [Kova] INFO  writer ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " [Kova] INFO  writer %d record %d of", &w, &i), 2) << line;
        ASSERT_TRUE(line.ends_with(" of a longer message")) << line;
        ASSERT_TRUE(w >= 0 && w < LOGGERS * THREADS) << line;
        seen[w].push_back(i);
    }
    // A writer that ended early may have all its records in older files,
    // which later moves replaced.
    std::size_t shown = 0;
    for (int w = 0; w < LOGGERS * THREADS; ++w) {
        SCOPED_TRACE(w);
        shown += seen[w].size();
        if (seen[w].empty()) continue;
        EXPECT_EQ(seen[w].back(), RECORDS - 1);
        for (std::size_t k = 1; k < seen[w].size(); ++k) ASSERT_EQ(seen[w][k], seen[w][k - 1] + 1);
    }
    EXPECT_GT(shown, 0u);
}

}  // namespace
}  // namespace kova

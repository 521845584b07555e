// When the progress lines leave their buffer: at each line end for a
// reader who watches them, else in blocks and at the points where another
// output must not overtake them (a log record, the picture window, the end
// of a run).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "control_test_support.h"
#include "logger/program_logger.h"
#include "temp_folder.h"

namespace kova {
namespace {

// Keeps each write that reaches it apart, to show when the output went out.
class WriteRecorder : public std::streambuf {
public:
    std::vector<std::string> writes;
    std::string text() const {
        std::string all;
        for (const std::string& write : writes) all += write;
        return all;
    }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        writes.emplace_back(data, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) writes.emplace_back(1, traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
};

TEST(ProgressOutput, EachLineOrInBlocks) {
    struct Case {
        OutputFlush flush;
        std::vector<std::string> before_flush;
    };
    const Case cases[] = {
        {OutputFlush::each_line, {"first 1\n", "second 2.0\n", "\n"}},
        {OutputFlush::in_blocks, {}},
    };
    for (const Case& c : cases) {
        WriteRecorder recorder;
        std::ostream sink(&recorder);
        {
            ScopedOutputSink scoped(sink, c.flush);
            print("first", 1);
            print("second", 2.0);
            print();
            EXPECT_EQ(recorder.writes, c.before_flush);
            flush_output();
        }
        EXPECT_EQ(recorder.text(), "first 1\nsecond 2.0\n\n");
    }
}

// A full buffer goes out in one large write, whole lines only.
TEST(ProgressOutput, AFullBufferGoesOutInOneLargeWrite) {
    WriteRecorder recorder;
    std::ostream sink(&recorder);
    const std::string item(100, 'x');
    std::string expected;
    {
        ScopedOutputSink scoped(sink, OutputFlush::in_blocks);
        for (int line = 0; line < 2000; ++line) {
            print(line, item);
            expected += std::to_string(line) + " " + item + "\n";
        }
        ASSERT_FALSE(recorder.writes.empty());
        for (const std::string& write : recorder.writes) {
            EXPECT_GE(write.size(), 32u * 1024);
            EXPECT_EQ(write.back(), '\n');
        }
    }
    EXPECT_EQ(recorder.text(), expected);
}

// Replacing the output first sends what the buffer holds to the one before.
TEST(ProgressOutput, ReplacedOutputGetsItsLinesFirst) {
    std::ostringstream first;
    std::ostringstream second;
    ScopedOutputSink outer(first, OutputFlush::in_blocks);
    print("to the first");
    {
        ScopedOutputSink inner(second, OutputFlush::in_blocks);
        EXPECT_EQ(first.str(), "to the first\n");
        print("to the second");
    }
    EXPECT_EQ(second.str(), "to the second\n");
    print("to the first again");
    flush_output();
    EXPECT_EQ(first.str(), "to the first\nto the first again\n");
}

// On one terminal, a log record must come after the lines printed before
// it: the program's logger sends the buffer out first.
TEST(ProgressOutput, ALogRecordComesAfterTheLinesBeforeIt) {
    test::TempFolder folder;
    std::ostringstream terminal;
    Kova_Logger logger((folder.path() / "Kova.log").string(), terminal);
    logger.set_before_record(flush_output);
    {
        ScopedOutputSink scoped(terminal, OutputFlush::in_blocks);
        print("one");
        print("two");
        logger.info("a record");
        print("three");
    }
    const std::string text = terminal.str();
    const auto record = text.find(" a record\n");
    ASSERT_NE(record, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 8), "one\ntwo\n");
    EXPECT_EQ(text.substr(record), " a record\nthree\n");
}

// Takes `room` bytes, then refuses every write.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::size_t room) : room_(room) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        const std::size_t n = std::min(room_, static_cast<std::size_t>(count));
        taken.append(data, n);
        room_ -= n;
        return static_cast<std::streamsize>(n);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t room_;
};

// An output that fails fails the writer, and every later line and flush
// too: nothing after the failure counts as written. The next output starts
// afresh.
TEST(ProgressOutput, AFailedOutputFailsEveryLaterWriteUntilReplaced) {
    for (const OutputFlush flush : {OutputFlush::each_line, OutputFlush::in_blocks}) {
        SCOPED_TRACE(flush == OutputFlush::each_line ? "each line" : "in blocks");
        FailingBuffer failing(4);
        std::ostream sink(&failing);
        std::ostringstream next;
        {
            ScopedOutputSink scoped(sink, flush);
            if (flush == OutputFlush::each_line) {
                EXPECT_ANY_THROW(print("first line"));
            } else {
                print("first line");
                EXPECT_ANY_THROW(flush_output());
            }
            EXPECT_ANY_THROW(print("second line"));
            EXPECT_ANY_THROW(flush_output());
            EXPECT_ANY_THROW(scoped.restore());
            ScopedOutputSink replaced(next, flush);
            print("to the next output");
            flush_output();
        }
        EXPECT_EQ(failing.taken, "firs");
        EXPECT_EQ(next.str(), "to the next output\n");
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Takes every write while it works; a broken one throws as standard output
// does, with the system's reason.
class BreakableBuffer : public std::streambuf {
public:
    bool broken = false;
    std::string taken;

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (broken) throw std::system_error(EPIPE, std::generic_category(), "cannot write");
        taken.append(data, static_cast<std::size_t>(count));
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
};

// Where failures are reported (a service that must go on), a failed output
// costs the writer nothing: one record says why, the lines are dropped
// while it fails, and they go out again once it works. The record itself
// flushes the output first, and must not wait on it.
TEST(ProgressOutput, WhereFailuresAreReportedAFailedOutputIsLoggedOnceAndItsLinesDropped) {
    struct Restore {
        ~Restore() { set_output_failures(OutputFailures::pass_on); }
    } restore;
    const std::string reason = std::system_error(EPIPE, std::generic_category(), "cannot write").what();
    for (const OutputFlush flush : {OutputFlush::each_line, OutputFlush::in_blocks}) {
        SCOPED_TRACE(flush == OutputFlush::each_line ? "each line" : "in blocks");
        test::TempFolder folder;
        std::ostringstream console;
        Kova_Logger logger((folder.path() / "Kova.log").string(), console);
        logger.set_before_record(flush_output);
        set_output_failures(OutputFailures::report_and_drop,
                            [&logger](const std::string& why) { logger.info("output failed: %s", why); });
        BreakableBuffer buffer;
        std::ostream sink(&buffer);
        sink.exceptions(std::ios::badbit);
        {
            ScopedOutputSink scoped(sink, flush);
            print("before");
            flush_output();
            buffer.broken = true;
            EXPECT_NO_THROW(print("dropped 1"));
            EXPECT_NO_THROW(flush_output());
            EXPECT_NO_THROW(print("dropped 2"));
            logger.info("a record while it fails");
            EXPECT_NO_THROW(flush_output());
            buffer.broken = false;
            print("after");
            flush_output();
            buffer.broken = true;
            print("dropped 3");
            EXPECT_NO_THROW(scoped.restore());
        }
        EXPECT_EQ(buffer.taken, "before\nafter\n");
        const std::string records = console.str();
        EXPECT_EQ(occurrences(records, " output failed: " + reason + "\n"), 2u) << records;
        EXPECT_EQ(occurrences(records, " output failed: "), 2u) << records;
        EXPECT_LT(records.find(" output failed: "), records.find(" a record while it fails\n")) << records;
    }
}

// A failure met outside the writes, as when a file is closed, goes the same
// way: thrown again, or reported.
TEST(ProgressOutput, AFailureOutsideTheWritesIsThrownOrReported) {
    struct Restore {
        ~Restore() { set_output_failures(OutputFailures::pass_on); }
    } restore;
    const auto failure = std::make_exception_ptr(std::runtime_error("cannot close"));
    EXPECT_THROW(output_failed(failure), std::runtime_error);
    std::vector<std::string> reports;
    set_output_failures(OutputFailures::report_and_drop, [&reports](const std::string& why) { reports.push_back(why); });
    EXPECT_NO_THROW(output_failed(failure));
    EXPECT_EQ(reports, std::vector<std::string>{"cannot close"});
}

struct WatchingBackend : PictureBackend {
    std::ostringstream* output = nullptr;
    std::vector<std::string> seen_when_shown;
    void show(const TimeBarPicture&) override { seen_when_shown.push_back(output->str()); }
    void save(const TimeBarPicture&, const std::string&) override {}
};

// The window holds the run until it is closed: the lines so far are out
// before it opens.
TEST(ProgressOutput, LinesAreOutBeforeThePictureWindowOpens) {
    std::ostringstream out;
    auto backend = std::make_shared<WatchingBackend>();
    backend->output = &out;
    Kova_Algorithm engine;
    engine.picture_backend = backend;
    ScopedOutputSink scoped(out, OutputFlush::in_blocks);
    print("before the window");
    engine.draw_time_bar("show", "");
    EXPECT_EQ(backend->seen_when_shown, std::vector<std::string>{"before the window\n"});
}

// A run's lines are out when it ends, with or without the process log.
TEST(ProgressOutput, ARunEndsWithItsLinesOut) {
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log ? "-log" : "no -log");
        test::ControlFixture fixture;
        const ScopedLocalClock clock{make_datetime(2021, 6, 1, 10, 15)};
        const auto previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(fixture.program_folder());
        fixture.put_report("walk_example.xml", "walk.xml");
        if (log) fixture.kova_control.argument_parser("-log");
        fixture.kova_control.argument_parser("walk.xml");
        std::ostringstream out;
        {
            ScopedOutputSink scoped(out, OutputFlush::in_blocks);
            Kova_Algorithm engine;
            fixture.kova_control.run_Kova_process(engine);
            const std::string text =
                log ? test::read_file(fixture.log_folder() / "sleepstudy_14.2021-06-01.log") : out.str();
            EXPECT_NE(text.find(log ? "enhance 3% in a week\r\n" : "enhance 3% in a week\n"), std::string::npos)
                << text;
        }
        std::filesystem::current_path(previous_folder);
    }
}

// A write that waits shows when it began: one that begins after a long calm
// is new, however late a watcher looks, and its time does not move while it
// takes nothing.
TEST(ProgressOutput, AWaitingWriteShowsWhenItBegan) {
    class HeldBuffer : public std::streambuf {
    public:
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();

    protected:
        std::streamsize xsputn(const char*, std::streamsize count) override {
            released.wait();
            return count;
        }
    } held;
    std::ostream out(&held);
    ScopedOutputSink scoped(out, OutputFlush::in_blocks);
    print("a line");
    EXPECT_FALSE(output_progress().writing);

    const auto before = std::chrono::steady_clock::now();
    std::thread writer([] { flush_output(); });
    while (!output_progress().writing) std::this_thread::yield();
    const OutputProgress waiting = output_progress();
    EXPECT_GE(waiting.moved_at, before);
    EXPECT_LE(waiting.moved_at, std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(output_progress().moved_at, waiting.moved_at);

    held.release.set_value();
    writer.join();
    EXPECT_FALSE(output_progress().writing);
    EXPECT_GE(output_progress().moved_at, waiting.moved_at);
}

}  // namespace
}  // namespace kova

/*
 * Checks how sleep study reports in XML become two histories, one of system states and one of
 * power states, keyed by the entry's local time. Fixture files cover whole reports, while small
 * documents put together from HEAD, entry() and TAIL go through parse_text(), which writes them to
 * a file because the reader takes a path. Failures are told apart by exception type:
 * std::invalid_argument for a bad value, std::runtime_error for the rest. Their messages must name
 * the cause and, for a faulty entry, its line. Two tests go through the engine to check the lines
 * it prints as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/kova_algorithm.h"
#include "analyzer/sleepstudy_parser.h"
#include "records_test_support.h"

namespace kova {
namespace {

using test::TempDir;

// Takes either history, as both have a time as key. The keys come in the map's own order, so
// comparing two results compares the order too.
std::vector<std::string> keys_of(const auto& map) {
    std::vector<std::string> keys;
    for (const auto& [key, record] : map) keys.push_back(key);
    return keys;
}

// Same keys in the same order, and each record's time is its key.
void expect_consistent(const SleepStudyHistory& h) {
    EXPECT_EQ(keys_of(h.system_state_history), keys_of(h.power_state_history));
    for (const auto& [key, record] : h.system_state_history) EXPECT_EQ(record.time, key);
    for (const auto& [key, record] : h.power_state_history) EXPECT_EQ(record.time, key);
}

TEST(SleepstudyParser, KindsFixtureGivesOrderedRecordsWithLaterEntriesWinning) {
    const std::string file = test::sleepstudy_data("kinds.xml").string();
    std::ostringstream out;
    SleepStudyHistory h;
    {
        // The sink lives only in this block, so the stream holds the lines of this one parse and
        // nothing printed later.
        ScopedOutputSink sink(out);
        Kova_Algorithm engine;
        h = engine.parse_sleepstudy(file);
    }
    // The number is that of the records left after later entries replaced earlier ones of the same
    // time, not that of the entries in the file.
    EXPECT_EQ(out.str(), "parsing " + file + " \n\nfound 7 activities\n\n");
    expect_consistent(h);

    const SystemStateHistory expected_system = {
        // the ScenarioInstance replaces the RecentUsageInstance of the same time
        {"2021-05-01T09:00:00", {"2021-05-01T09:00:00", "108000000000", "Modern Standby", "Input Keyboard"}},
        // the second OsStateInstance of the same time wins; an active one keeps its ExitReason
        {"2021-05-01T12:00:00", {"2021-05-01T12:00:00", "18000000000", "Active", "Power Button"}},
        // entities expanded, text otherwise untouched
        {"2021-05-01T20:00:00", {"2021-05-01T20:00:00", "72000000000", "Modern Standby", "Timer & Network"}},
        {"2021-05-02T10:00:00", {"2021-05-02T10:00:00", "36000000000", "Active", "NA"}},
        {"2021-05-02T22:00:00", {"2021-05-02T22:00:00", "36000000000", "Modern Standby", "Timer"}},
        {"2021-05-02T23:00:00", {"2021-05-02T23:00:00", "18000000000", "Sleep", "----"}},
        {"2021-05-03T07:00:00", {"2021-05-03T07:00:00", "0", "Report Generated", "----"}},
    };
    EXPECT_EQ(h.system_state_history, expected_system);

    // The last three numbers are the capacity at entry, at exit and when full, and the one before
    // them is the discharge. A capacity drop is entry minus exit, so 20000 - 26000 = -6000 means
    // the battery gained. At 20:00 the drop would be 39000 - 41000 = -2000, but the report's own
    // -1200 is kept.
    const PowerStateHistory expected_power = {
        // Discharge 0: the capacity drop instead
        {"2021-05-01T09:00:00", {"2021-05-01T09:00:00", "108000000000", 0, -6000, 20000, 26000, 50000}},
        // OsStateInstance: always the capacity drop, its Discharge is ignored
        {"2021-05-01T12:00:00", {"2021-05-01T12:00:00", "18000000000", 0, 1000, 40000, 39000, 50000}},
        // blanks and a plus sign around integers; a non-zero Discharge wins
        {"2021-05-01T20:00:00", {"2021-05-01T20:00:00", "72000000000", 1, -1200, 39000, 41000, 50000}},
        {"2021-05-02T10:00:00", {"2021-05-02T10:00:00", "36000000000", 1, -1000, 39000, 40000, 50000}},
        {"2021-05-02T22:00:00", {"2021-05-02T22:00:00", "36000000000", 1, -3000, 30000, 33000, 50000}},
        {"2021-05-02T23:00:00", {"2021-05-02T23:00:00", "18000000000", 1, -2000, 31000, 33000, 50000}},
        {"2021-05-03T07:00:00", {"2021-05-03T07:00:00", "0", 1, 0, 45000, 45000, 49000}},
    };
    EXPECT_EQ(h.power_state_history, expected_power);
}

// The one-Saturday walk used by the analysis run's tests.
TEST(SleepstudyParser, WalkFixture) {
    const SleepStudyHistory h = read_sleepstudy_report(test::sleepstudy_data("walk_example.xml").string());
    expect_consistent(h);
    std::vector<std::string> states;
    // Durations count units of 100 ns, so 36000000000 is one hour. The entries join up without
    // gaps: 01:00 plus 72000000000 (two hours) is 03:00, and 162000000000 (four and a half hours)
    // more is 07:30.
    for (const auto& [key, record] : h.system_state_history) states.push_back(key + " " + record.state + " " + record.duration);
    EXPECT_EQ(states, (std::vector<std::string>{
                          "2021-05-01T00:00:00 Active 36000000000",
                          "2021-05-01T01:00:00 Sleep 72000000000",
                          "2021-05-01T03:00:00 Sleep 162000000000",
                          "2021-05-01T07:30:00 Active 6000000000",
                          "2021-05-01T07:40:00 Report Generated 0",
                      }));
    // A negative discharge stands for a gain: the battery is charged during this sleep.
    const power_state& charging = h.power_state_history.at("2021-05-01T03:00:00");
    EXPECT_EQ(charging.discharge, -25000);
    EXPECT_EQ(charging.start_capacity, 15000);
    EXPECT_EQ(charging.full_capacity, 50000);
}

const std::string HEAD = R"(<?xml version="1.0"?><SleepStudy xmlns="http://schemas.microsoft.com/sleepstudy/2012">)";
const std::string TAIL = "</SleepStudy>";
// Discharge is 0 here, so records built with it get the capacity drop, 100 - 90 = 10.
constexpr const char* POWER =
    R"(Ac="0" Discharge="0" EntryRemainingCapacity="100" ExitRemainingCapacity="90" ExitFullCapacity="1000")";

// Attributes are passed as raw text, so a test can leave one out or give it a malformed value.
std::string entry(const std::string& kind, const std::string& attributes) {
    return "<" + kind + " " + attributes + "/>";
}

// Lets exceptions of the reader through, which the failure tests catch.
SleepStudyHistory parse_text(const std::string& xml) {
    TempDir dir;
    const auto file = dir.path() / "report.xml";
    test::write_file(file, xml);
    return read_sleepstudy_report(file.string());
}

// In the row with signed integers " -0 " counts as zero, so the capacity drop is used: -5 -
// 9223372036854775802 = -9223372036854775807, one above the lowest 64-bit value and therefore
// still accepted. In the last row o:ExitReason must not be taken for ExitReason; the active entry
// then has none and gets "NA".
TEST(SleepstudyParser, AcceptedEdgeDocuments) {
    const std::string stamp = R"(LocalTimestamp="2021-05-01T01:00:00" Duration="600000000" )";
    struct Case {
        const char* what;
        std::string xml;
        std::size_t count;
        std::string exit_reason;  // of the first record
        std::int64_t discharge;   // of the first record
    };
    const std::vector<Case> cases = {
        {"no entries at all", HEAD + "<Other/>" + TAIL, 0, "", 0},
        {"the root is an entry itself",
         R"(<RecentUsageInstance xmlns="http://schemas.microsoft.com/sleepstudy/2012" )" + stamp +
             R"(Type="Sleep" ExitReason="Lid" )" + POWER + "/>",
         1, "Lid", 10},
        {"OsStateInstance needs no Discharge",
         HEAD + entry("OsStateInstance", stamp + R"(Type="Hibernate" ExitReason="Unknown" Ac="1" )"
                                             R"(EntryRemainingCapacity="40000" ExitRemainingCapacity="39000" ExitFullCapacity="5")") + TAIL,
         1, "Unknown", 1000},
        {"RecentUsageInstance with Discharge -1200 keeps it whatever the capacities",
         HEAD + entry("RecentUsageInstance", stamp + R"(Type="Sleep" ExitReason="Timer" Ac="1" Discharge="-1200" )"
                                                 R"(EntryRemainingCapacity="39000" ExitRemainingCapacity="40000" ExitFullCapacity="5")") + TAIL,
         1, "Timer", -1200},
        {"signed and padded integers, leading zeros",
         HEAD + entry("ScenarioInstance", stamp + R"(Type="Sleep" CsExitReason="x" Ac="	+007 " Discharge=" -0 " )"
                                              R"(EntryRemainingCapacity="-5" ExitRemainingCapacity="9223372036854775802" ExitFullCapacity="0")") + TAIL,
         1, "x", -9223372036854775807},
        {"attributes in another namespace do not count",
         HEAD + R"(<RecentUsageInstance xmlns:o="urn:other" o:ExitReason="spoof" )" + stamp +
             R"(Type="Active" )" + POWER + "/>" + TAIL,
         1, "NA", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SleepStudyHistory h = parse_text(c.xml);
        expect_consistent(h);
        ASSERT_EQ(h.system_state_history.size(), c.count);
        // An empty history has no first record, so begin() must not be dereferenced below.
        if (c.count == 0) continue;
        EXPECT_EQ(h.system_state_history.begin()->second.exit_reason, c.exit_reason);
        EXPECT_EQ(h.power_state_history.begin()->second.discharge, c.discharge);
    }
}

TEST(SleepstudyParser, Utf16ReportWithByteOrderMark) {
    const std::string text = std::string(HEAD) +
                             entry("RecentUsageInstance", R"(LocalTimestamp="2021-05-01T01:00:00" Duration="0" )"
                                                          R"(Type="Sleep" ExitReason="Lid" )" + std::string(POWER)) +
                             TAIL;
    // The mark FF FE announces little-endian UTF-16. A zero byte after each character is enough to
    // encode the text, because it is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char ch : text) {
        utf16 += ch;
        utf16 += '\0';
    }
    // the declaration says nothing about the encoding; the mark decides
    const SleepStudyHistory h = parse_text(utf16);
    ASSERT_EQ(h.system_state_history.size(), 1u);
    EXPECT_EQ(h.system_state_history.begin()->second.state, "Sleep");
}

// One document per failure kind; the message must name what is wrong.
TEST(SleepstudyParser, FailuresNameTheCause) {
    const std::string stamp = R"(LocalTimestamp="2021-05-01T01:00:00" Duration="0" )";
    auto doc = [](const std::string& body) { return HEAD + body + TAIL; };
    struct Case {
        const char* what;
        std::string xml;
        std::string message_part;
        bool bad_value;  // std::invalid_argument rather than std::runtime_error
    };
    // The last row asks for -9223372036854775808 - 1, which does not fit into 64 bits. It must be
    // reported as a bad value and not wrap round to a large positive drop. The rows on ExitReason
    // show that the rule depends on the kind of entry and on the exact spelling "Active".
    std::vector<Case> cases = {
        {"not well-formed", HEAD + "<RecentUsage>", "not well-formed", false},
        {"empty file", "", "not well-formed", false},
        {"lower-case active still needs ExitReason",
         doc(entry("RecentUsageInstance", stamp + R"(Type="active" )" + POWER)), "ExitReason", false},
        {"OsStateInstance always needs ExitReason",
         doc(entry("OsStateInstance", stamp + R"(Type="Active" )" + POWER)), "ExitReason", false},
        {"ScenarioInstance needs CsExitReason, not ExitReason",
         doc(entry("ScenarioInstance", stamp + R"(Type="Sleep" ExitReason="Lid" )" + POWER)), "CsExitReason", false},
        {"capacity drop out of range",
         doc(entry("RecentUsageInstance", stamp + R"(Type="Active" Ac="0" Discharge="0" )"
                                                  R"(EntryRemainingCapacity="-9223372036854775808" ExitRemainingCapacity="1" ExitFullCapacity="1")")),
         "out of range", true},
    };
    // every attribute that each kind reads is required
    const std::string full = R"(LocalTimestamp="2021-05-01T01:00:00" Duration="0" Type="Sleep" ExitReason="Lid" CsExitReason="Lid" )"
                             R"(Ac="0" Discharge="0" EntryRemainingCapacity="1" ExitRemainingCapacity="1" ExitFullCapacity="1")";
    // ExitReason is not in this list, because it may be absent on an active entry; the rows above
    // cover it.
    for (const std::string attribute : {"LocalTimestamp", "Duration", "Type", "Ac", "Discharge", "EntryRemainingCapacity",
                                        "ExitRemainingCapacity", "ExitFullCapacity"}) {
        const auto at = full.find(attribute + "=");
        // The inner search finds the opening quote of the value and the outer one its closing
        // quote. Cutting from the name up to that quote removes exactly one attribute and leaves
        // only a spare blank, so the document stays well-formed.
        const auto end = full.find('"', full.find('"', at) + 1);
        const std::string without = full.substr(0, at) + full.substr(end + 1);
        cases.push_back({"missing attribute", doc(entry("RecentUsageInstance", without)), attribute, false});
    }
    // These go into ExitFullCapacity while the other numbers are valid, so the message can only be
    // right by naming that attribute. The last value is made of digits alone but exceeds 64 bits.
    for (const std::string bad : {"12.5", "1e3", "true", "", " ", "0x10", "1 2", "+-1", "+", "1_000",
                                  "99999999999999999999"}) {
        cases.push_back({"not a decimal integer",
                         doc(entry("OsStateInstance", stamp + R"(Type="Sleep" ExitReason="Lid" Ac="0" )"
                                                              R"(EntryRemainingCapacity="1" ExitRemainingCapacity="1" ExitFullCapacity=")" +
                                                              bad + "\"")),
                         "ExitFullCapacity", true});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.xml);
        // Neither exception class derives from the other, so the handler that runs tells which
        // kind was thrown, and the row's flag confirms that it is the expected one. An exception
        // of another type leaves the test body and fails the test.
        try {
            parse_text(c.xml);
            // Reached only when the faulty document was accepted; without it such a row would pass
            // unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(c.bad_value) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.bad_value) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// The message names the line where the faulty entry starts, also far into
// the file, with CR LF line ends, and in UTF-16.
TEST(SleepstudyParser, FailureNamesTheLineOfTheEntry) {
    const std::string good = entry("RecentUsageInstance", R"(LocalTimestamp="2021-05-01T01:00:00" Duration="0" )"
                                                          R"(Type="Sleep" ExitReason="Lid" )" + std::string(POWER));
    // Faulty because an OsStateInstance needs an ExitReason and this one has none.
    const std::string bad =
        entry("OsStateInstance", R"(LocalTimestamp="2021-05-01T02:00:00" Duration="0" Type="Sleep" )" + std::string(POWER));
    const auto utf16 = [](const std::string& text) {
        std::string out = "\xFF\xFE";
        for (char ch : text) {
            out += ch;
            out += '\0';
        }
        return out;
    };
    std::string many;  // far more than one read chunk before the faulty entry
    for (int i = 0; i < 2000; ++i) many += "\n" + good;
    struct Case {
        const char* what;
        std::string xml;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"first line", HEAD + bad + TAIL, "line 1 "},
        {"LF", HEAD + "\n" + good + "\n\n" + bad + TAIL, "line 4 "},
        {"CR LF", HEAD + "\r\n" + good + "\r\n\r\n" + bad + TAIL, "line 4 "},
        {"entry over two lines", HEAD + "\n" + good + "\n<OsStateInstance\n" + bad.substr(16) + TAIL, "line 3 "},
        {"far into the file", HEAD + many + "\n" + bad + TAIL, "line 2002 "},
        {"UTF-16", utf16(HEAD + "\n" + good + "\n" + bad + TAIL), "line 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parse_text(c.xml);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("OsStateInstance at ") + c.line), std::string::npos)
                << e.what();
        }
    }
}

// Reports up to the one-piece bound are parsed in one call, larger ones in
// pieces: on both sides of the bound a report padded with blank lines gives
// the records of the plain one, and a faulty entry far behind the padding is
// named by its line.
TEST(SleepstudyParser, PaddedReportsAroundTheOnePieceBound) {
    const auto source = test::sleepstudy_data("kinds.xml");
    const std::string plain = test::read_file(source);
    const SleepStudyHistory expected = read_sleepstudy_report(source.string());
    // Without this, histories that are empty on both sides would compare equal and the test would
    // show nothing.
    ASSERT_EQ(expected.system_state_history.size(), 7u);
    // The search for '>' starts at the root tag, as the XML declaration may contain an earlier
    // one. Blanks put behind the root's start tag are mere white space between elements and do not
    // change the records.
    const std::size_t root_end = plain.find('>', plain.find("<SleepStudy")) + 1;
    // Blank lines of 64 characters, then what is left of the size.
    const auto padded = [](std::string text, std::size_t at, std::uintmax_t size) {
        // The size asked for must be at least that of the text, since the subtraction is unsigned.
        // The result is then exactly that many bytes long.
        std::string blanks(static_cast<std::size_t>(size) - text.size(), ' ');
        // A line end at index 63, 127 and so on makes n blanks hold n / 64 line ends, rounded
        // down: 130 blanks have two, and the last two characters stay spaces.
        for (std::size_t end = 63; end < blanks.size(); end += 64) blanks[end] = '\n';
        return text.insert(at, blanks);
    };
    // One byte of difference moves the same report from parsing in one call to parsing in pieces,
    // so both ways must give equal records.
    for (const std::uintmax_t size : {ONE_PIECE_REPORT_SIZE, ONE_PIECE_REPORT_SIZE + 1}) {
        SCOPED_TRACE(size);
        const SleepStudyHistory h = parse_text(padded(plain, root_end, size));
        EXPECT_EQ(h.system_state_history, expected.system_state_history);
        EXPECT_EQ(h.power_state_history, expected.power_state_history);
    }

    const std::string bad =
        entry("OsStateInstance", R"(LocalTimestamp="2021-05-01T02:00:00" Duration="0" Type="Sleep" )" + std::string(POWER));
    const std::string faulty = HEAD + "\n" + bad + TAIL;
    try {
        parse_text(padded(faulty, HEAD.size(), ONE_PIECE_REPORT_SIZE + 1));
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        const std::uintmax_t padding_lines = (ONE_PIECE_REPORT_SIZE + 1 - faulty.size()) / 64;
        EXPECT_NE(std::string(e.what()).find("OsStateInstance at line " + std::to_string(2 + padding_lines) + " "),
                  std::string::npos)
            << e.what();
    }
}

TEST(SleepstudyParser, MissingFileFailsAfterTheParsingLine) {
    TempDir dir;
    const std::string file = (dir.path() / "absent.xml").string();
    std::ostringstream out;
    ScopedOutputSink sink(out);
    Kova_Algorithm engine;
    EXPECT_THROW(engine.parse_sleepstudy(file), std::runtime_error);
    // The parsing line is printed before the file is opened, and the line with the number of
    // activities must not follow a failure.
    EXPECT_EQ(out.str(), "parsing " + file + " \n\n");
    // On Linux a folder can be opened for reading and only the read itself fails, so an error
    // while reading has to be reported too and not be taken for an empty report.
    EXPECT_THROW(read_sleepstudy_report(dir.path().string()), std::runtime_error);  // a folder
}

}  // namespace
}  // namespace kova

#include "analyzer/sleepstudy_parser.h"

#include <expat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kova {
namespace {

// Expat joins namespace and local name with this character.
constexpr char NS_SEPARATOR = '\n';
constexpr int READ_CHUNK = 64 * 1024;

enum Kind : std::size_t { RECENT_USAGE, OS_STATE, SCENARIO, KIND_COUNT };
constexpr std::array<std::string_view, KIND_COUNT> KIND_NAMES = {
    "RecentUsageInstance", "OsStateInstance", "ScenarioInstance"};

enum Attr : std::size_t {
    LOCAL_TIMESTAMP,
    DURATION,
    TYPE,
    EXIT_REASON,
    CS_EXIT_REASON,
    AC,
    DISCHARGE,
    ENTRY_REMAINING_CAPACITY,
    EXIT_REMAINING_CAPACITY,
    EXIT_FULL_CAPACITY,
    ATTR_COUNT
};
constexpr std::array<std::string_view, ATTR_COUNT> ATTR_NAMES = {
    "LocalTimestamp",         "Duration",          "Type",
    "ExitReason",             "CsExitReason",      "Ac",
    "Discharge",              "EntryRemainingCapacity", "ExitRemainingCapacity",
    "ExitFullCapacity"};

// The attributes of one entry element as the document gave them.
struct RawEntry {
    std::array<std::string, ATTR_COUNT> values;
    std::uint32_t present = 0;
    unsigned long line = 0;
};

struct Collector {
    XML_Parser parser = nullptr;
    std::array<std::string, KIND_COUNT> qualified_names;
    std::array<std::vector<RawEntry>, KIND_COUNT> entries;
    std::exception_ptr failure;
};

int attr_index(const char* name) {
    const std::string_view n(name);
    for (std::size_t i = 0; i < ATTR_COUNT; ++i) {
        if (ATTR_NAMES[i] == n) return static_cast<int>(i);
    }
    return -1;
}

void XMLCALL on_start(void* user_data, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<Collector*>(user_data);
    try {
        const std::string_view element(name);
        for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
            if (element != c->qualified_names[kind]) continue;
            RawEntry& entry = c->entries[kind].emplace_back();
            entry.line = XML_GetCurrentLineNumber(c->parser);
            for (const XML_Char** a = atts; *a != nullptr; a += 2) {
                const int idx = attr_index(a[0]);
                if (idx < 0) continue;
                entry.values[static_cast<std::size_t>(idx)] = a[1];
                entry.present |= 1u << idx;
            }
            return;
        }
    } catch (...) {
        // No exception may cross the C parser; keep it and stop.
        c->failure = std::current_exception();
        XML_StopParser(c->parser, XML_FALSE);
    }
}

using ParserPtr = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;
using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

[[noreturn]] void throw_xml_error(const std::string& file_name, XML_Parser parser) {
    throw std::runtime_error("sleepstudy report " + file_name + " is not well-formed XML: " +
                             XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser)));
}

void collect(const std::string& file_name, Collector& c) {
    FilePtr file(std::fopen(file_name.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot open sleepstudy report " + file_name + ": " +
                                 std::strerror(errno));
    }
    ParserPtr parser(XML_ParserCreateNS(nullptr, NS_SEPARATOR), &XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    c.parser = parser.get();
    XML_SetUserData(parser.get(), &c);
    XML_SetStartElementHandler(parser.get(), on_start);

    for (;;) {
        void* buffer = XML_GetBuffer(parser.get(), READ_CHUNK);
        if (buffer == nullptr) throw std::bad_alloc();
        const std::size_t got = std::fread(buffer, 1, READ_CHUNK, file.get());
        if (std::ferror(file.get())) {
            throw std::runtime_error("cannot read sleepstudy report " + file_name + ": " +
                                     std::strerror(errno));
        }
        const bool last = got == 0;
        if (XML_ParseBuffer(parser.get(), static_cast<int>(got), last) != XML_STATUS_OK) {
            if (c.failure) std::rethrow_exception(c.failure);
            throw_xml_error(file_name, parser.get());
        }
        if (last) break;
    }
}

class EntryReader {
public:
    EntryReader(const RawEntry& raw, Kind kind) : raw_(raw), kind_(kind) {}

    const std::string& text(Attr attr) const {
        if ((raw_.present & (1u << attr)) == 0) {
            throw std::runtime_error(std::string(KIND_NAMES[kind_]) + " at line " +
                                     std::to_string(raw_.line) + " lacks the attribute " +
                                     std::string(ATTR_NAMES[attr]));
        }
        return raw_.values[attr];
    }

    std::int64_t integer(Attr attr) const {
        return parse_report_integer(text(attr), std::string(ATTR_NAMES[attr]) + " of " +
                                                    std::string(KIND_NAMES[kind_]) + " at line " +
                                                    std::to_string(raw_.line));
    }

    std::int64_t capacity_drop(std::int64_t entry, std::int64_t exit) const {
        std::int64_t drop = 0;
        if (__builtin_sub_overflow(entry, exit, &drop)) {
            throw std::invalid_argument("EntryRemainingCapacity minus ExitRemainingCapacity of " +
                                        std::string(KIND_NAMES[kind_]) + " at line " +
                                        std::to_string(raw_.line) + " is out of range");
        }
        return drop;
    }

private:
    const RawEntry& raw_;
    Kind kind_;
};

void take_entry(const RawEntry& raw, Kind kind, SleepStudyHistory& out) {
    const EntryReader r(raw, kind);
    const std::string& key = r.text(LOCAL_TIMESTAMP);
    system_state sys{key, r.text(DURATION), r.text(TYPE), ""};
    switch (kind) {
        case RECENT_USAGE:
            sys.exit_reason = sys.state == "Active" ? std::string("NA") : r.text(EXIT_REASON);
            break;
        case OS_STATE:
            sys.exit_reason = r.text(EXIT_REASON);
            break;
        default:
            sys.exit_reason = r.text(CS_EXIT_REASON);
            break;
    }
    out.system_state_history.insert_or_assign(key, sys);

    power_state pow{key, sys.duration, 0, 0, 0, 0, 0};
    pow.is_ac = r.integer(AC);
    const bool reads_discharge = kind != OS_STATE;
    if (reads_discharge) pow.discharge = r.integer(DISCHARGE);
    pow.start_capacity = r.integer(ENTRY_REMAINING_CAPACITY);
    pow.end_capacity = r.integer(EXIT_REMAINING_CAPACITY);
    if (!reads_discharge || pow.discharge == 0) {
        pow.discharge = r.capacity_drop(pow.start_capacity, pow.end_capacity);
    }
    pow.full_capacity = r.integer(EXIT_FULL_CAPACITY);
    out.power_state_history.insert_or_assign(key, std::move(pow));
}

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

}  // namespace

std::int64_t parse_report_integer(std::string_view text, std::string_view what) {
    std::string_view s = text;
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    // from_chars takes "-" but not "+"; a "+" is allowed only before a digit.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        throw std::invalid_argument(std::string(what) + " is not a decimal integer: '" +
                                    std::string(text) + "'");
    }
    return value;
}

SleepStudyHistory read_sleepstudy_report(const std::string& file_name) {
    Collector c;
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
        c.qualified_names[kind] =
            std::string(SLEEPSTUDY_NAMESPACE) + NS_SEPARATOR + std::string(KIND_NAMES[kind]);
    }
    collect(file_name, c);

    // The maps are built only from a completely parsed document.
    SleepStudyHistory out;
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
        for (const RawEntry& raw : c.entries[kind]) take_entry(raw, static_cast<Kind>(kind), out);
    }
    return out;
}

}  // namespace kova

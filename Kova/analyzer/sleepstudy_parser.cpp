#include "analyzer/sleepstudy_parser.h"

#include <expat.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/file_path.h"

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
    "LocalTimestamp", "Duration",  "Type",                   "ExitReason",            "CsExitReason",
    "Ac",             "Discharge", "EntryRemainingCapacity", "ExitRemainingCapacity", "ExitFullCapacity"};

constexpr bool lengths_differ() {
    for (std::size_t i = 0; i < ATTR_COUNT; ++i) {
        for (std::size_t j = i + 1; j < ATTR_COUNT; ++j) {
            if (ATTR_NAMES[i].size() == ATTR_NAMES[j].size()) return false;
        }
    }
    return true;
}
static_assert(lengths_differ(), "attr_index picks a name by its length");

// One entry element as the document gave it. Its attribute values lie in the
// collector's text store from `offset` on, in Attr order, each ended by a NUL
// (which XML text cannot hold); an absent one is empty. Compact entries and
// one store keep the collection to few, small allocations.
struct RawEntry {
    std::size_t offset = 0;
    std::uint32_t present = 0;
    unsigned long line = 0;
};

// Everything the document holds for the parse, kept until it is complete.
struct Collector {
    XML_Parser parser = nullptr;
    std::array<std::string, KIND_COUNT> qualified_names;
    std::array<std::vector<RawEntry>, KIND_COUNT> entries;
    std::string text;
    std::exception_ptr failure;
};

// The names we read all differ in length, so the length picks the candidate.
int attr_index(const char* name) {
    const std::string_view n(name);
    for (std::size_t i = 0; i < ATTR_COUNT; ++i) {
        if (ATTR_NAMES[i].size() == n.size()) return ATTR_NAMES[i] == n ? static_cast<int>(i) : -1;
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
            entry.offset = c->text.size();
            entry.line = XML_GetCurrentLineNumber(c->parser);
            std::array<std::string_view, ATTR_COUNT> values;
            for (const XML_Char** a = atts; *a != nullptr; a += 2) {
                const int idx = attr_index(a[0]);
                if (idx < 0) continue;
                values[static_cast<std::size_t>(idx)] = a[1];
                entry.present |= 1u << idx;
            }
            for (const std::string_view value : values) {
                c->text.append(value);
                c->text.push_back('\0');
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

[[noreturn]] void throw_xml_error(const std::string& file_name, XML_Parser parser) {
    throw std::runtime_error("sleepstudy report " + file_name + " is not well-formed XML: " +
                             XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(parser)));
}

void collect(const std::string& file_name, Collector& c) {
    errno = 0;
    std::ifstream file(platform::file_path(file_name), std::ios::binary);
    if (!file.is_open()) {
        throw std::runtime_error("cannot open sleepstudy report " + file_name + ": " +
                                 std::strerror(errno));
    }
    ParserPtr parser(XML_ParserCreateNS(nullptr, NS_SEPARATOR), &XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    c.parser = parser.get();
    // The values are a part of the file: with room for all of it the store
    // never moves, and room never written costs no memory.
    std::error_code size_error;
    const auto file_size = std::filesystem::file_size(platform::file_path(file_name), size_error);
    if (!size_error) c.text.reserve(file_size);
    XML_SetUserData(parser.get(), &c);
    XML_SetStartElementHandler(parser.get(), on_start);

    for (;;) {
        void* buffer = XML_GetBuffer(parser.get(), READ_CHUNK);
        if (buffer == nullptr) throw std::bad_alloc();
        file.read(static_cast<char*>(buffer), READ_CHUNK);
        const auto got = static_cast<std::size_t>(file.gcount());
        if (file.bad()) {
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

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

std::optional<std::int64_t> to_integer(std::string_view text) {
    std::string_view s = text;
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    // from_chars takes "-" but not "+"; a "+" is allowed only before a digit.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

class EntryReader {
public:
    EntryReader(const Collector& c, const RawEntry& raw, Kind kind) : raw_(raw), kind_(kind) {
        const char* next = c.text.data() + raw.offset;
        for (std::string_view& value : values_) {
            value = next;
            next += value.size() + 1;
        }
    }

    std::string_view text(Attr attr) const {
        if ((raw_.present & (1u << attr)) == 0) {
            throw std::runtime_error(where() + " lacks the attribute " + std::string(ATTR_NAMES[attr]));
        }
        return values_[attr];
    }

    std::int64_t integer(Attr attr) const {
        const std::string_view value = text(attr);
        if (const auto number = to_integer(value)) return *number;
        throw std::invalid_argument(std::string(ATTR_NAMES[attr]) + " of " + where() +
                                    " is not a decimal integer: '" + std::string(value) + "'");
    }

    std::int64_t capacity_drop(std::int64_t entry, std::int64_t exit) const {
        std::int64_t drop = 0;
        if (__builtin_sub_overflow(entry, exit, &drop)) {
            throw std::invalid_argument("EntryRemainingCapacity minus ExitRemainingCapacity of " + where() +
                                        " is out of range");
        }
        return drop;
    }

private:
    std::string where() const { return std::string(KIND_NAMES[kind_]) + " at line " + std::to_string(raw_.line); }

    std::array<std::string_view, ATTR_COUNT> values_;
    const RawEntry& raw_;
    Kind kind_;
};

// The record under `key`, made when missing. Reports list their entries in
// time order, so a new key usually goes last: try that place first.
template <class Map>
typename Map::mapped_type& slot(Map& map, std::string_view key) {
    if (map.empty() || map.rbegin()->first < key) {
        return map.emplace_hint(map.end(), key, typename Map::mapped_type{})->second;
    }
    return map.try_emplace(std::string(key)).first->second;
}

void take_entry(const Collector& c, const RawEntry& raw, Kind kind, SleepStudyHistory& out) {
    const EntryReader r(c, raw, kind);
    const std::string_view key = r.text(LOCAL_TIMESTAMP);
    const std::string_view duration = r.text(DURATION);
    const std::string_view state = r.text(TYPE);
    std::string_view exit_reason;
    switch (kind) {
        case RECENT_USAGE:
            exit_reason = state == "Active" ? std::string_view("NA") : r.text(EXIT_REASON);
            break;
        case OS_STATE:
            exit_reason = r.text(EXIT_REASON);
            break;
        default:
            exit_reason = r.text(CS_EXIT_REASON);
            break;
    }
    // A later entry with the same time stamp replaces the earlier one whole.
    system_state& sys = slot(out.system_state_history, key);
    sys.time = key;
    sys.duration = duration;
    sys.state = state;
    sys.exit_reason = exit_reason;

    const std::int64_t is_ac = r.integer(AC);
    const bool reads_discharge = kind != OS_STATE;
    std::int64_t discharge = reads_discharge ? r.integer(DISCHARGE) : 0;
    const std::int64_t start_capacity = r.integer(ENTRY_REMAINING_CAPACITY);
    const std::int64_t end_capacity = r.integer(EXIT_REMAINING_CAPACITY);
    if (!reads_discharge || discharge == 0) discharge = r.capacity_drop(start_capacity, end_capacity);
    const std::int64_t full_capacity = r.integer(EXIT_FULL_CAPACITY);

    power_state& pow = slot(out.power_state_history, key);
    pow.time = key;
    pow.duration = duration;
    pow.is_ac = is_ac;
    pow.discharge = discharge;
    pow.start_capacity = start_capacity;
    pow.end_capacity = end_capacity;
    pow.full_capacity = full_capacity;
}

}  // namespace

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
        for (const RawEntry& raw : c.entries[kind]) take_entry(c, raw, static_cast<Kind>(kind), out);
    }
    return out;
}

}  // namespace kova

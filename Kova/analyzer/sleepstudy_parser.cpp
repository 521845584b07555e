#include "analyzer/sleepstudy_parser.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/file_path.h"
#include "time_operation/time_operation.h"

namespace kova {
namespace {

// Expat joins namespace and local name with this character, and refuses a
// namespace name that holds it: U+0001 is one that no XML text can carry,
// not even as a character reference.
constexpr char NS_SEPARATOR = '\x01';
// Reads of a report larger than ONE_PIECE_REPORT_SIZE, of one whose size is
// not known beforehand, or that grows.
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

static_assert(KIND_NAMES[0].size() != KIND_NAMES[1].size() && KIND_NAMES[0].size() != KIND_NAMES[2].size() &&
                  KIND_NAMES[1].size() != KIND_NAMES[2].size(),
              "kind_of picks a name by its length");

// One entry element, read as its records will hold it: the texts in the
// parse's arena, the integers read, the kind's rules for the exit reason and
// the discharge applied.
struct RawEntry {
    std::string_view time;
    std::string_view duration;
    std::string_view state;
    std::string_view exit_reason;
    std::int64_t is_ac = 0;
    std::int64_t discharge = 0;
    std::int64_t start_capacity = 0;
    std::int64_t end_capacity = 0;
    std::int64_t full_capacity = 0;
    Kind kind = RECENT_USAGE;
};

// The first read of an element that fails, in the order in which the
// records read the element's attributes.
struct EntryFailure {
    enum Reason { MISSING, NOT_INTEGER, DROP_OUT_OF_RANGE } reason;
    Attr attr;
    Kind kind;
    unsigned long line;
    std::string value;  // the text that is no integer
};

// Everything the document holds for the parse, kept until it is complete.
struct Collector {
    XML_Parser parser = nullptr;
    std::pmr::memory_resource* arena = nullptr;
    // Entries of all kinds in document order.
    std::vector<RawEntry> entries;
    // Per kind, the first read that fails, in document order.
    std::array<std::optional<EntryFailure>, KIND_COUNT> first_failure;
    std::exception_ptr failure;
};

// The kind of an element by its name (namespace, NS_SEPARATOR, local name),
// or KIND_COUNT. The names of the kinds differ in length, and so do most of
// the report's other elements: the length picks the one candidate.
Kind kind_of(const XML_Char* name) {
    constexpr std::size_t prefix = SLEEPSTUDY_NAMESPACE.size() + 1;
    const std::size_t length = std::strlen(name);
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
        const std::string_view local = KIND_NAMES[kind];
        if (length != prefix + local.size()) continue;
        const bool match = std::memcmp(name + prefix, local.data(), local.size()) == 0 &&
                           name[prefix - 1] == NS_SEPARATOR &&
                           std::memcmp(name, SLEEPSTUDY_NAMESPACE.data(), SLEEPSTUDY_NAMESPACE.size()) == 0;
        return match ? static_cast<Kind>(kind) : KIND_COUNT;
    }
    return KIND_COUNT;
}

// The attribute that a name stands for, or -1: its first letters pick the
// one candidate, which the whole name must then be. A letter is looked at
// only when the ones before it matched, so the name's end is never passed.
int attr_index(const char* name) {
    Attr candidate = ATTR_COUNT;
    switch (name[0]) {
    case 'L': candidate = LOCAL_TIMESTAMP; break;
    case 'T': candidate = TYPE; break;
    case 'C': candidate = CS_EXIT_REASON; break;
    case 'A': candidate = AC; break;
    case 'D': candidate = name[1] == 'u' ? DURATION : DISCHARGE; break;
    case 'E':
        if (name[1] == 'n') {
            candidate = ENTRY_REMAINING_CAPACITY;
        } else if (std::strncmp(name, "ExitRe", 6) == 0) {
            candidate = name[6] == 'a' ? EXIT_REASON : EXIT_REMAINING_CAPACITY;
        } else {
            candidate = EXIT_FULL_CAPACITY;
        }
        break;
    default: return -1;
    }
    return std::strcmp(name, ATTR_NAMES[candidate].data()) == 0 ? static_cast<int>(candidate) : -1;
}

// The texts of an element's attributes that the records keep, copied into
// the arena in one piece.
void keep_texts(Collector& c, std::array<std::string_view*, 4> texts) {
    std::size_t total = 0;
    for (const std::string_view* text : texts) total += text->size();
    if (total == 0) return;
    char* at = static_cast<char*>(c.arena->allocate(total, 1));
    for (std::string_view* text : texts) {
        std::memcpy(at, text->data(), text->size());
        *text = std::string_view(at, text->size());
        at += text->size();
    }
}

// Reads one entry element the way its records read it, and stops at the
// first read that fails.
void read_entry(Collector& c, Kind kind, const XML_Char** atts) {
    std::array<const char*, ATTR_COUNT> values{};
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const int idx = attr_index(a[0]);
        if (idx >= 0) values[static_cast<std::size_t>(idx)] = a[1];
    }

    RawEntry& entry = c.entries.emplace_back();
    entry.kind = kind;
    const auto fail = [&](EntryFailure::Reason reason, Attr attr, std::string_view value = {}) {
        if (!c.first_failure[kind]) {
            c.first_failure[kind] =
                EntryFailure{reason, attr, kind, XML_GetCurrentLineNumber(c.parser), std::string(value)};
        }
    };
    const auto text = [&](Attr attr, std::string_view& out) {
        if (values[attr] == nullptr) {
            fail(EntryFailure::MISSING, attr);
            return false;
        }
        out = values[attr];
        return true;
    };
    const auto integer = [&](Attr attr, std::int64_t& out) {
        if (values[attr] == nullptr) {
            fail(EntryFailure::MISSING, attr);
            return false;
        }
        if (const std::optional<std::int64_t> number = read_decimal_integer(values[attr])) {
            out = *number;
            return true;
        }
        fail(EntryFailure::NOT_INTEGER, attr, values[attr]);
        return false;
    };

    if (!text(LOCAL_TIMESTAMP, entry.time) || !text(DURATION, entry.duration) || !text(TYPE, entry.state)) return;
    switch (kind) {
    case RECENT_USAGE:
        if (entry.state == "Active") {
            entry.exit_reason = "NA";
        } else if (!text(EXIT_REASON, entry.exit_reason)) {
            return;
        }
        break;
    case OS_STATE:
        if (!text(EXIT_REASON, entry.exit_reason)) return;
        break;
    default:
        if (!text(CS_EXIT_REASON, entry.exit_reason)) return;
        break;
    }
    if (!integer(AC, entry.is_ac)) return;
    const bool reads_discharge = kind != OS_STATE;
    if (reads_discharge && !integer(DISCHARGE, entry.discharge)) return;
    if (!integer(ENTRY_REMAINING_CAPACITY, entry.start_capacity) ||
        !integer(EXIT_REMAINING_CAPACITY, entry.end_capacity)) {
        return;
    }
    if (!reads_discharge || entry.discharge == 0) {
        if (__builtin_sub_overflow(entry.start_capacity, entry.end_capacity, &entry.discharge)) {
            fail(EntryFailure::DROP_OUT_OF_RANGE, ENTRY_REMAINING_CAPACITY);
            return;
        }
    }
    if (!integer(EXIT_FULL_CAPACITY, entry.full_capacity)) return;

    keep_texts(c, {&entry.time, &entry.duration, &entry.state, &entry.exit_reason});
}

void XMLCALL on_start(void* user_data, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<Collector*>(user_data);
    try {
        const Kind kind = kind_of(name);
        if (kind != KIND_COUNT) read_entry(*c, kind, atts);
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

// Reads the whole document. A file whose size is known, up to
// ONE_PIECE_REPORT_SIZE, goes in one piece into the parser's own buffer, the
// only copy of it, and is parsed in one final call: the parser then keeps no
// line count along the way, which the failures above ask for only when they
// need it. A larger file is read in pieces, so that memory follows its
// entries rather than its size.
void collect(const std::string& file_name, std::optional<std::uintmax_t> file_size, Collector& c) {
    errno = 0;
    std::ifstream file(platform::file_path(file_name), std::ios::binary);
    if (!file.is_open()) {
        throw std::runtime_error("cannot open sleepstudy report " + file_name + ": " +
                                 std::strerror(errno));
    }
    ParserPtr parser(XML_ParserCreateNS(nullptr, NS_SEPARATOR), &XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    c.parser = parser.get();
    XML_SetUserData(parser.get(), &c);
    XML_SetStartElementHandler(parser.get(), on_start);

    const auto parse = [&](int size, bool last) {
        if (XML_ParseBuffer(parser.get(), size, last) != XML_STATUS_OK) {
            if (c.failure) std::rethrow_exception(c.failure);
            throw_xml_error(file_name, parser.get());
        }
    };
    const auto read = [&](int size) {
        void* buffer = XML_GetBuffer(parser.get(), size);
        if (buffer == nullptr) throw std::bad_alloc();
        file.read(static_cast<char*>(buffer), size);
        if (file.bad()) {
            throw std::runtime_error("cannot read sleepstudy report " + file_name + ": " + std::strerror(errno));
        }
        return static_cast<int>(file.gcount());
    };

    if (file_size) {
        // Entries take some hundred bytes of text each: room for all of them
        // that is never written costs no memory on Linux, but is committed on
        // Windows; a padded file gets no more than a plain one of the bound.
        c.entries.reserve(static_cast<std::size_t>(std::min(*file_size, ONE_PIECE_REPORT_SIZE) / 128));
    }
    if (file_size && *file_size <= ONE_PIECE_REPORT_SIZE) {
        // One byte more than the size tells whether the file grew meanwhile.
        const int wanted = static_cast<int>(*file_size) + 1;
        const int got = read(wanted);
        if (got < wanted) {
            parse(got, true);
            return;
        }
        parse(got, false);
    }
    for (;;) {
        const int got = read(READ_CHUNK);
        parse(got, got == 0);
        if (got == 0) return;
    }
}

[[noreturn]] void throw_entry_failure(const EntryFailure& failure) {
    const std::string where =
        std::string(KIND_NAMES[failure.kind]) + " at line " + std::to_string(failure.line);
    switch (failure.reason) {
    case EntryFailure::MISSING:
        throw std::runtime_error(where + " lacks the attribute " + std::string(ATTR_NAMES[failure.attr]));
    case EntryFailure::NOT_INTEGER:
        throw std::invalid_argument(std::string(ATTR_NAMES[failure.attr]) + " of " + where +
                                    " is not a decimal integer: '" + failure.value + "'");
    default:
        throw std::invalid_argument("EntryRemainingCapacity minus ExitRemainingCapacity of " + where +
                                    " is out of range");
    }
}

// The entries in the order of their keys, one per key: the one that the
// passes over the kinds, each in document order, would leave last. Each
// pass's entries mostly come in time order already; such runs are merged
// rather than sorted again.
std::vector<const RawEntry*> winners_in_key_order(const std::vector<RawEntry>& entries) {
    const auto by_key = [](const RawEntry* a, const RawEntry* b) { return a->time < b->time; };
    std::array<std::vector<const RawEntry*>, KIND_COUNT> runs;
    for (const RawEntry& entry : entries) runs[entry.kind].push_back(&entry);
    std::vector<const RawEntry*> merged;
    for (auto& run : runs) {
        // A stable order keeps the later of two equal keys later.
        if (!std::is_sorted(run.begin(), run.end(), by_key)) std::stable_sort(run.begin(), run.end(), by_key);
        if (run.empty()) continue;
        std::vector<const RawEntry*> next;
        next.reserve(merged.size() + run.size());
        // Of equal keys, the earlier pass's entry comes first.
        std::merge(merged.begin(), merged.end(), run.begin(), run.end(), std::back_inserter(next), by_key);
        merged = std::move(next);
        run = {};
    }
    // Of equal keys, the last one replaces the others whole.
    std::vector<const RawEntry*> winners;
    winners.reserve(merged.size());
    for (const RawEntry* entry : merged) {
        if (!winners.empty() && winners.back()->time == entry->time) {
            winners.back() = entry;
        } else {
            winners.push_back(entry);
        }
    }
    return winners;
}

}  // namespace

SleepStudyHistory read_sleepstudy_report(const std::string& file_name) {
    std::optional<std::uintmax_t> file_size;
    std::error_code size_error;
    if (const auto size = std::filesystem::file_size(platform::file_path(file_name), size_error); !size_error) {
        file_size = size;
    }
    // The arena grows as it needs; a start near what a report needs saves
    // steps. Bounded like the entries: past the bound, the size of a file
    // says nothing about its entries.
    const std::size_t first_block =
        file_size ? static_cast<std::size_t>(std::min(*file_size, ONE_PIECE_REPORT_SIZE) / 2) + 4096 : 64 * 1024;
    SleepStudyHistory out(std::make_unique<std::pmr::monotonic_buffer_resource>(first_block));

    {
        Collector c;
        c.arena = out.arena();
        collect(file_name, file_size, c);

        // The records are read only from a completely parsed document, kind
        // by kind, each in document order; the first read that fails ends
        // the parse.
        for (const auto& first : c.first_failure) {
            if (first) throw_entry_failure(*first);
        }

        auto& system_history = out.system_state_history;
        auto& power_history = out.power_state_history;
        for (const RawEntry* e : winners_in_key_order(c.entries)) {
            // Keys ascend: each record goes last.
            system_history.emplace_hint(system_history.end(), RecordText::borrowed(e->time),
                                        system_state{RecordText::borrowed(e->time), RecordText::borrowed(e->duration),
                                                     RecordText::borrowed(e->state),
                                                     RecordText::borrowed(e->exit_reason)});
            power_history.emplace_hint(power_history.end(), RecordText::borrowed(e->time),
                                       power_state{RecordText::borrowed(e->time), RecordText::borrowed(e->duration),
                                                   e->is_ac, e->discharge, e->start_capacity, e->end_capacity,
                                                   e->full_capacity});
        }
    }
    return out;
}

}  // namespace kova

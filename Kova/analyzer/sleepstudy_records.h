#pragma once
// Records of one sleep-study report entry, keyed by the entry's local time
// stamp text. Both maps of a parse hold the same keys in the same order.
//
// A parse keeps the maps' nodes and every text of its records in one arena,
// which the history it returns owns: a report's records cost a few large
// allocations rather than several small ones each.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>
#include <ostream>
#include <string>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>

namespace kova {

// The text of a record field or key. A text that a parse made reads from the
// parse's arena, as long as the history that holds it lives; a text made
// anywhere else, and every copy, holds its own characters. It reads as a
// std::string_view, converts to std::string and compares with any text.
class RecordText {
public:
    RecordText() noexcept = default;
    RecordText(std::string_view text) { assign_copy(text); }
    RecordText(const char* text) : RecordText(std::string_view(text)) {}
    RecordText(const std::string& text) : RecordText(std::string_view(text)) {}
    RecordText(const RecordText& other) : RecordText(other.view()) {}
    RecordText(RecordText&& other) noexcept : data_(other.data_), size_(other.size_), owned_(other.owned_) {
        other.data_ = "";
        other.size_ = 0;
        other.owned_ = false;
    }
    RecordText& operator=(RecordText other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(owned_, other.owned_);
        return *this;
    }
    ~RecordText() {
        if (owned_) release();
    }

    // A text that reads `text` where it lies, without a copy: the caller
    // keeps the characters for as long as the text is read.
    static RecordText borrowed(std::string_view text) {
        RecordText result;
        result.data_ = text.data();
        result.size_ = checked_size(text);
        return result;
    }

    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    template <class Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    friend bool operator==(const RecordText& a, const Text& b) {
        return a.view() == std::string_view(b);
    }
    template <class Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    friend std::strong_ordering operator<=>(const RecordText& a, const Text& b) {
        return a.view().compare(std::string_view(b)) <=> 0;
    }
    template <class Text>
        requires std::is_convertible_v<const Text&, std::string_view>
    friend std::string operator+(const RecordText& a, const Text& b) {
        std::string joined(a.view());
        joined += std::string_view(b);
        return joined;
    }
    template <class Text>
        requires(std::is_convertible_v<const Text&, std::string_view> && !std::same_as<Text, RecordText>)
    friend std::string operator+(const Text& a, const RecordText& b) {
        std::string joined(std::string_view{a});
        joined += b.view();
        return joined;
    }
    friend std::ostream& operator<<(std::ostream& out, const RecordText& text) { return out << text.view(); }

private:
    static std::uint32_t checked_size(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("record text longer than 4 GiB");
        }
        return static_cast<std::uint32_t>(text.size());
    }

    // Out of line: the text of a parse never takes these ways.
    void assign_copy(std::string_view text);
    void release() noexcept;

    // Sixteen bytes: a report's records hold several texts each.
    const char* data_ = "";
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

// The state side of one report entry.
struct system_state {
    RecordText time;         // LocalTimestamp, also the map key
    RecordText duration;     // 100-nanosecond ticks as decimal text
    RecordText state;        // "Active", an idle state name, "Report Generated", ...
    RecordText exit_reason;  // what ended the state, or "NA"

    bool operator==(const system_state&) const = default;
};

// The battery side of one report entry; capacities in the report's unit.
struct power_state {
    RecordText time;
    RecordText duration;
    std::int64_t is_ac = 0;
    std::int64_t discharge = 0;  // negative when the battery gained charge
    std::int64_t start_capacity = 0;
    std::int64_t end_capacity = 0;
    std::int64_t full_capacity = 0;

    bool operator==(const power_state&) const = default;
};

// Ordered by key text (byte-wise), which is time order for the report's
// fixed-width time stamps.
using SystemStateHistory = std::pmr::map<RecordText, system_state, std::less<>>;
using PowerStateHistory = std::pmr::map<RecordText, power_state, std::less<>>;

// Result of parse_sleepstudy: both maps, and the arena that holds them when a
// parse made them. Binds as auto [system_state_history, power_state_history].
// Moves keep the records where they are; copies are not made.
class SleepStudyHistory {
public:
    SleepStudyHistory() = default;
    // Empty maps whose nodes and texts go into `arena`.
    explicit SleepStudyHistory(std::unique_ptr<std::pmr::memory_resource> arena)
        : arena_(std::move(arena)), system_state_history(arena_.get()), power_state_history(arena_.get()) {}
    SleepStudyHistory(SleepStudyHistory&&) noexcept = default;
    SleepStudyHistory& operator=(SleepStudyHistory&& other) noexcept {
        // The maps must go before the arena that holds their nodes, and
        // they take their allocator along only when constructed.
        if (this != &other) {
            this->~SleepStudyHistory();
            new (this) SleepStudyHistory(std::move(other));
        }
        return *this;
    }
    ~SleepStudyHistory() = default;

    // Where the parse keeps the texts of its records; null for an empty
    // history made without an arena.
    std::pmr::memory_resource* arena() const noexcept { return arena_.get(); }

    template <std::size_t I>
    const auto& get() const {
        if constexpr (I == 0) {
            return system_state_history;
        } else {
            return power_state_history;
        }
    }
    template <std::size_t I>
    auto& get() {
        if constexpr (I == 0) {
            return system_state_history;
        } else {
            return power_state_history;
        }
    }

private:
    // First, so that it goes last.
    std::unique_ptr<std::pmr::memory_resource> arena_;

public:
    SystemStateHistory system_state_history;
    PowerStateHistory power_state_history;
};

// The representative charging rate: the mean of one level's samples, or the
// whole number 0 when there are none (it prints as 0, a mean as 12.5).
using AverageBatteryRate = std::variant<std::int64_t, double>;

inline double rate_value(const AverageBatteryRate& rate) {
    return std::visit([](auto value) { return static_cast<double>(value); }, rate);
}

}  // namespace kova

template <>
struct std::tuple_size<kova::SleepStudyHistory> : std::integral_constant<std::size_t, 2> {};
template <>
struct std::tuple_element<0, kova::SleepStudyHistory> {
    using type = kova::SystemStateHistory;
};
template <>
struct std::tuple_element<1, kova::SleepStudyHistory> {
    using type = kova::PowerStateHistory;
};

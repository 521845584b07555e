#pragma once
// A small map from texts to values that keeps insertion order (a new key goes
// last). The general idle records rely on that order.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kova {

template <class V>
class OrderedTextMap {
public:
    using value_type = std::pair<std::string, V>;

    OrderedTextMap() = default;
    OrderedTextMap(std::initializer_list<value_type> entries) {
        for (const auto& [key, value] : entries) insert_or_assign(key, value);
    }

    bool contains(std::string_view key) const { return find(key) != nullptr; }

    V* find(std::string_view key) {
        for (auto& entry : entries_) {
            if (entry.first == key) return &entry.second;
        }
        return nullptr;
    }
    const V* find(std::string_view key) const {
        return const_cast<OrderedTextMap*>(this)->find(key);
    }

    // Throws std::out_of_range for a missing key.
    V& at(std::string_view key) {
        if (V* value = find(key)) return *value;
        throw std::out_of_range("no key '" + std::string(key) + "'");
    }
    const V& at(std::string_view key) const { return const_cast<OrderedTextMap*>(this)->at(key); }

    // Replaces the value in place, or adds the key last.
    void insert_or_assign(std::string_view key, V value) {
        if (V* old = find(key)) {
            *old = std::move(value);
        } else {
            entries_.emplace_back(std::string(key), std::move(value));
        }
    }

    // Removes the key; throws std::out_of_range when it is missing.
    void erase(std::string_view key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.erase(it);
                return;
            }
        }
        throw std::out_of_range("no key '" + std::string(key) + "'");
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    bool operator==(const OrderedTextMap&) const = default;

private:
    std::vector<value_type> entries_;
};

}  // namespace kova

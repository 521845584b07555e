/*
 * Gives a RecordText its own heap copy and frees it; empty texts allocate nothing and keep the
 * default state.
 */
#include "analyzer/sleepstudy_records.h"

namespace kova {

void RecordText::assign_copy(std::string_view text) {
    if (text.empty()) return;
    const std::uint32_t size = checked_size(text);
    char* copy = new char[size];
    text.copy(copy, size);
    data_ = copy;
    size_ = size;
    owned_ = true;
}

void RecordText::release() noexcept { delete[] data_; }

}  // namespace kova

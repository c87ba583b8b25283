/*
 * Reads and cuts a text stored as an untouched head and a reversed tail, each case chosen by where
 * the range lies against `head_`.
 */
#include "fix/working_text.h"

namespace vestigo {

std::string_view WorkingText::view(std::size_t begin, std::size_t end, std::string& scratch) const {
    if (end <= head_) return original_.substr(begin, end - begin);
    scratch.clear();
    for (std::size_t pos = begin; pos < end; ++pos) scratch.push_back((*this)[pos]);
    return scratch;
}

void WorkingText::erase(std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    if (end <= head_) {
        // The untouched bytes between the cut and the boundary join the tail.
        for (std::size_t pos = head_; pos > end; --pos) tail_.push_back(original_[pos - 1]);
        head_ = begin;
    } else if (begin >= head_) {
        // With `head_` 2 and tail "edc", erasing [3, 4) removes one byte at index 3 - 2 = 1, the
        // "d".
        tail_.erase(tail_.size() - (end - head_), end - begin);
    } else {
        // The tail's part of the cut lies at its back, so shrinking drops it.
        tail_.resize(tail_.size() - (end - head_));
        head_ = begin;
    }
}

std::string WorkingText::str() const {
    std::string text(original_.substr(0, head_));
    text.append(tail_.rbegin(), tail_.rend());
    return text;
}

}  // namespace vestigo

#pragma once
// The text of one file while it is being cut from its end towards its start. Bytes before
// the boundary are still the original's and are read in place; the bytes after it are kept
// reversed, so moving the boundary back to the next cut only appends. A file with many
// dead definitions is thus cut in time linear in its size, not size times cuts.

#include <cstddef>
#include <string>
#include <string_view>

namespace vestigo {

class WorkingText {
public:
    /// `original` must outlive the working text.
    explicit WorkingText(std::string_view original) : original_(original), head_(original.size()) {}

    std::size_t size() const { return head_ + tail_.size(); }
    char operator[](std::size_t pos) const {
        return pos < head_ ? original_[pos] : tail_[tail_.size() - 1 - (pos - head_)];
    }
    /// The bytes [begin, end); a view into the original when they are still its own, else
    /// a copy held in `scratch`.
    std::string_view view(std::size_t begin, std::size_t end, std::string& scratch) const;
    /// Removes the bytes [begin, end). Cheap when `end` is at or before the end of the
    /// untouched head, as it is for cuts made from the end of the text.
    void erase(std::size_t begin, std::size_t end);
    /// The whole current text.
    std::string str() const;

private:
    std::string_view original_;
    std::size_t head_;  // original_[0, head_) is unchanged
    std::string tail_;  // the rest of the text, last byte first
};

}  // namespace vestigo

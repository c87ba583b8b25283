#pragma once
// Zero-based text positions as reports show them. The character counts Unicode scalar
// values from the start of the line; lines end at "\n", "\r\n" or a lone "\r".

#include <cstdint>

namespace vestigo {

struct Position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

}  // namespace vestigo

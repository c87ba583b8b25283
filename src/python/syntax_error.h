#pragma once
#include <cstdint>
#include <string>

namespace vestigo::py {

/// Why a text is not valid Python, and the byte offset where that was found.
struct SyntaxError {
    std::string message;
    std::uint32_t offset = 0;
};

}  // namespace vestigo::py

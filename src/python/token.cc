/*
 * Gives a TokenKind's name and spelling from one table generated from token_kinds.def and indexed
 * by the enum's value, so the entries must keep the enum's order.
 */
#include "python/token.h"

#include <array>
#include <cstddef>

namespace vestigo::py {
namespace {

struct KindText {
    std::string_view name;
    std::string_view spelling;
};

constexpr std::array kKindTexts = {
#define TOKEN(name, spelling) KindText{#name, spelling},
#include "python/token_kinds.def"
#undef TOKEN
};

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
    auto index = static_cast<std::size_t>(kind);
    // A value beyond the table yields an empty view.
    return index < kKindTexts.size() ? kKindTexts[index].name : std::string_view{};
}

std::string_view token_kind_spelling(TokenKind kind) {
    auto index = static_cast<std::size_t>(kind);
    return index < kKindTexts.size() ? kKindTexts[index].spelling : std::string_view{};
}

}  // namespace vestigo::py

#include "analysis/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace vestigo {
namespace {

constexpr std::size_t BLOCK_BYTES = 64 * 1024;

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// NFKC, as Python applies it to identifiers. Qualified names are normalised as a whole:
// "." is unchanged by NFKC, so this equals normalising each dotted part.
std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normal = normalizer->normalize(source, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normal.toUTF8String(out);
    return out;
}

}  // namespace

Symbol SymbolTable::add(std::string_view text) {
    if (block_used_ + text.size() > block_capacity_) {
        block_capacity_ = std::max(BLOCK_BYTES, text.size());
        blocks_.push_back(std::make_unique<char[]>(block_capacity_));
        block_used_ = 0;
    }
    char* at = blocks_.back().get() + block_used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    block_used_ += text.size();
    const std::string_view stored(at, text.size());
    const auto symbol = static_cast<Symbol>(texts_.size());
    texts_.push_back(stored);
    keys_.push_back(symbol);
    index_.emplace(stored, symbol);
    return symbol;
}

Symbol SymbolTable::intern(std::string_view text) {
    if (auto found = index_.find(text); found != index_.end()) return found->second;
    const Symbol symbol = add(text);
    if (!is_ascii(text)) {
        const std::string normal = nfkc(text);
        if (normal != text) keys_[symbol] = intern(normal);
    }
    return symbol;
}

std::optional<Symbol> SymbolTable::find(std::string_view text) const {
    if (auto found = index_.find(text); found != index_.end()) return found->second;
    return std::nullopt;
}

}  // namespace vestigo

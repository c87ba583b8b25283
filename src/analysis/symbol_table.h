#pragma once
// Interned texts for the run-wide analysis: every distinct name, qualified name and module
// name is stored once and referred to by a 32-bit Symbol, so that millions of references
// cost a few bytes each and every membership test is an index into a flat array.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vestigo {

using Symbol = std::uint32_t;
inline constexpr Symbol NO_SYMBOL = 0xFFFFFFFFu;

class SymbolTable {
public:
    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;
    SymbolTable(SymbolTable&&) = default;
    SymbolTable& operator=(SymbolTable&&) = default;

    /// The symbol of `text`, added on first sight. Texts are copied; views stay valid for
    /// the life of the table.
    Symbol intern(std::string_view text);

    /// The symbol of `text` when it was interned before.
    std::optional<Symbol> find(std::string_view text) const;

    std::string_view text(Symbol symbol) const { return texts_[symbol]; }

    /// The symbol under which Python would look `symbol` up: the NFKC normal form of its
    /// text, so that two spellings of one identifier (a ligature and its letters) meet.
    /// The symbol itself when its text is ASCII.
    Symbol key(Symbol symbol) const { return keys_[symbol]; }

    std::size_t size() const { return texts_.size(); }

private:
    Symbol add(std::string_view text);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0;
    std::size_t block_capacity_ = 0;
    std::vector<std::string_view> texts_;
    std::vector<Symbol> keys_;
    std::unordered_map<std::string_view, Symbol> index_;
};

}  // namespace vestigo

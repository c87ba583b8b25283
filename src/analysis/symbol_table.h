#pragma once
// Interned texts for the run-wide analysis: every distinct name, qualified name and module
// name is stored once and referred to by a 32-bit Symbol, so that millions of references
// cost a few bytes each and every membership test is an index into a flat array.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/large_page_allocator.h"
#include "base/text_equal.h"
#include "base/unaligned_load.h"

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

    /// The hash every table uses for `text`, so that a text taken from one table into
    /// another is not hashed twice. Inline and word-wise: nearly every text hashed is a
    /// name of a few bytes, hashed once per reference, where a call into a general byte
    /// hash cost more than the probe that follows it.
    static std::uint64_t hash_of(std::string_view text) {
        constexpr std::uint64_t K0 = 0x9E3779B97F4A7C15ull;
        constexpr std::uint64_t K1 = 0xD6E8FEB86659FD93ull;
        const auto mix = [](std::uint64_t a, std::uint64_t b) {
            const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
            return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
        };
        const char* const begin = text.data();
        const std::size_t size = text.size();
        std::uint64_t h = K0 ^ (size * K1);
        // The last partial word is read with whole loads that overlap bytes already
        // hashed (the length is mixed in, so this stays a function of the text): copying
        // it byte by byte into a word stalled the load that followed.
        if (size >= 8) {
            std::size_t at = 0;
            for (; at + 8 <= size; at += 8) h = mix(h ^ load_u64(begin + at), K1);
            if (at < size) h = mix(h ^ load_u64(begin + size - 8), K1);
        } else if (size >= 4) {
            h = mix(h ^ (std::uint64_t{load_u32(begin)} | (std::uint64_t{load_u32(begin + size - 4)} << 32)), K1);
        } else if (size > 0) {
            const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(begin[i])}; };
            h = mix(h ^ ((byte(0) << 16) | (byte(size / 2) << 8) | byte(size - 1)), K1);
        }
        // The index reads the low bits and the tag the high half: both must depend on
        // every byte.
        return mix(h, K0);
    }

    /// The symbol of `text`, added on first sight. Texts are copied; views stay valid for
    /// the life of the table.
    Symbol intern(std::string_view text) { return intern(text, hash_of(text)); }

    /// The same with `hash` == hash_of(text) already known. Most calls find a text interned
    /// before in the first slot they probe; that case is answered inline, without the call
    /// and the frame of the general path.
    Symbol intern(std::string_view text, std::uint64_t hash) {
        if (!slots_.empty()) {
            const Slot& slot = slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)];
            if (slot.tag == static_cast<std::uint32_t>(hash >> 32) && !slot.empty() &&
                text_equal(this->text(slot.symbol()), text)) {
                return slot.symbol();
            }
        }
        return intern_probing(text, hash);
    }

    /// Interns the texts `from_symbols` of another table, in order, writing their symbols
    /// here to `out`. The same as interning them one by one, only faster for a large
    /// table: the index slots of the next texts are fetched while a text is looked up,
    /// using the hashes `from` already holds.
    void intern_from(const SymbolTable& from, std::span<const Symbol> from_symbols, Symbol* out);

    /// The symbol of `text` when it was interned before.
    std::optional<Symbol> find(std::string_view text) const;

    std::string_view text(Symbol symbol) const {
        // Each stored text is preceded by its length, so a symbol costs one pointer here.
        const char* at = texts_[symbol];
        std::uint32_t length;
        std::memcpy(&length, at - sizeof length, sizeof length);
        return std::string_view(at, length);
    }
    std::uint64_t hash(Symbol symbol) const {
        if (released_) rebuild_index();
        return hashes_[symbol];
    }

    /// The symbol under which Python would look `symbol` up: the NFKC normal form of its
    /// text, so that two spellings of one identifier (a ligature and its letters) meet.
    /// The symbol itself when its text is ASCII.
    Symbol key(Symbol symbol) const { return keys_[symbol]; }

    std::size_t size() const { return texts_.size(); }

    /// Room for `texts` texts in all without the index growing.
    void reserve(std::size_t texts);

    /// Forgets every text and makes room for about `texts` new ones, keeping the memory
    /// already held: a table reused file after file allocates next to nothing once warm.
    /// Symbols and views taken before are invalid afterwards.
    void reset(std::size_t texts);

    /// Frees the lookup index and the stored hashes (texts and keys stay). A later intern
    /// or find rebuilds them, so this only trades time for memory once lookups are over.
    void release_index();

private:
    // One slot of the open-addressed index: a symbol and the high half of its hash, so
    // that most mismatches are told apart without touching the text. The symbol is stored
    // inverted, so that a slot of zero bytes is empty and the index can start as fresh
    // zeroed memory: the run-wide table's index of many megabytes is then neither written
    // nor touched before it fills.
    struct Slot {
        std::uint32_t inverted = 0;
        std::uint32_t tag = 0;
        Slot() = default;
        Slot(Symbol symbol, std::uint32_t tag) : inverted(~symbol), tag(tag) {}
        bool empty() const { return inverted == 0; }
        Symbol symbol() const { return ~inverted; }
    };

    Symbol intern_probing(std::string_view text, std::uint64_t hash);
    Symbol add(std::string_view text, std::uint64_t hash);
    [[gnu::always_inline]] inline std::size_t slot_of(std::string_view text, std::uint64_t hash) const;
    void grow();
    void grow_to(std::size_t capacity);  // a power of two, larger than the slots in use
    void rebuild_index() const;

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = 0;
    std::size_t block_capacity_ = 0;
    std::size_t first_block_capacity_ = 0;  // what reset() keeps
    template <class T>
    using Array = std::vector<T, LargePageAllocator<T>>;
    Array<const char*> texts_;  // each just after its 32-bit length in a block
    Array<Symbol> keys_;
    // The index; rebuilt from texts_ on first use after release_index().
    mutable Array<std::uint64_t> hashes_;
    mutable ZeroedArray<Slot> slots_;  // a power of two in size, at most half full
    mutable bool released_ = false;
};

}  // namespace vestigo

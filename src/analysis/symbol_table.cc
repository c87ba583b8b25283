#include "analysis/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "base/text_equal.h"
#include "base/unaligned_load.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace vestigo {
namespace {

constexpr std::size_t BLOCK_BYTES = 64 * 1024;
constexpr std::size_t FIRST_SLOTS = 256;

// The index is kept at most half full, so probes stay short and one slot is always free.
bool has_room(std::size_t slots, std::size_t texts) { return (texts + 1) * 2 <= slots; }

// The smallest index size, at least `at_least`, with room for `texts` texts.
std::size_t slots_for(std::size_t texts, std::size_t at_least) {
    std::size_t capacity = std::max(FIRST_SLOTS, at_least);
    while (!has_room(capacity, texts)) capacity *= 2;
    return capacity;
}

// Every text added is tested, and nearly all are names of a few bytes: they are tested a
// word at a time, with loads that overlap at the end as in text_equal, never outside the
// text.
bool is_ascii(std::string_view text) {
    const char* const at = text.data();
    const std::size_t size = text.size();
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    if (size >= 8) {
        std::uint64_t any = load_u64(at + size - 8);
        for (std::size_t i = 0; i + 8 <= size; i += 8) any |= load_u64(at + i);
        return (any & HIGH) == 0;
    }
    if (size >= 4) return ((load_u32(at) | load_u32(at + size - 4)) & 0x80808080u) == 0;
    std::uint32_t any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(at[i]);
    return (any & 0x80u) == 0;
}

std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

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

// The slot holding `text`, or the empty slot where it would go. The table is never full.
inline std::size_t SymbolTable::slot_of(std::string_view text, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.empty()) return i;
        if (slot.tag == tag && text_equal(this->text(slot.symbol()), text)) return i;
    }
}

void SymbolTable::grow() { grow_to(slots_.empty() ? FIRST_SLOTS : slots_.size() * 2); }

void SymbolTable::grow_to(std::size_t capacity) {
    ZeroedArray<Slot> old = std::move(slots_);
    slots_.clear_to(capacity);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.empty()) continue;
        std::size_t i = static_cast<std::size_t>(hashes_[slot.symbol()]) & mask;
        while (!slots_[i].empty()) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

Symbol SymbolTable::add(std::string_view text, std::uint64_t hash) {
    // Blocks hold each text after its length. Texts are names, paths and string constants
    // of files within the size limit, so the length always fits 32 bits.
    const auto length = static_cast<std::uint32_t>(text.size());
    const std::size_t need = sizeof length + text.size();
    if (blocks_.empty() || block_used_ + need > block_capacity_) {
        block_capacity_ = std::max(BLOCK_BYTES, need);
        if (blocks_.empty()) first_block_capacity_ = block_capacity_;
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_capacity_));
        block_used_ = 0;
    }
    char* to = blocks_.back().get() + block_used_;
    std::memcpy(to, &length, sizeof length);
    if (!text.empty()) std::memcpy(to + sizeof length, text.data(), text.size());
    block_used_ += need;
    const auto symbol = static_cast<Symbol>(texts_.size());
    texts_.push_back(to + sizeof length);
    hashes_.push_back(hash);
    keys_.push_back(symbol);
    return symbol;
}

void SymbolTable::reserve(std::size_t texts) {
    if (released_) rebuild_index();
    const std::size_t capacity = slots_for(texts, slots_.size());
    if (capacity == slots_.size()) return;
    texts_.reserve(texts);
    keys_.reserve(texts);
    hashes_.reserve(texts);
    grow_to(capacity);
}

void SymbolTable::reset(std::size_t texts) {
    texts_.clear();
    keys_.clear();
    hashes_.clear();
    released_ = false;
    if (!blocks_.empty()) {
        blocks_.resize(1);
        block_capacity_ = first_block_capacity_;
    }
    block_used_ = 0;
    // Within the capacity already held, clearing does not allocate.
    slots_.clear_to(slots_for(texts, 0));
    texts_.reserve(texts);
    keys_.reserve(texts);
    hashes_.reserve(texts);
}

void SymbolTable::release_index() {
    slots_.release();
    Array<std::uint64_t>().swap(hashes_);
    released_ = true;
}

void SymbolTable::rebuild_index() const {
    released_ = false;
    hashes_.resize(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) hashes_[i] = hash_of(text(static_cast<Symbol>(i)));
    const std::size_t capacity = slots_for(texts_.size(), 0);
    slots_.clear_to(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t symbol = 0; symbol < texts_.size(); ++symbol) {
        std::size_t i = static_cast<std::size_t>(hashes_[symbol]) & mask;
        while (!slots_[i].empty()) i = (i + 1) & mask;
        slots_[i] = Slot{static_cast<Symbol>(symbol), tag_of(hashes_[symbol])};
    }
}

Symbol SymbolTable::intern_probing(std::string_view text, std::uint64_t hash) {
    if (released_) rebuild_index();
    if (!has_room(slots_.size(), texts_.size())) grow();
    const std::size_t i = slot_of(text, hash);
    if (!slots_[i].empty()) return slots_[i].symbol();
    const Symbol symbol = add(text, hash);
    slots_[i] = Slot{symbol, tag_of(hash)};
    if (!is_ascii(text)) {
        const std::string normal = nfkc(text);
        if (normal != text) keys_[symbol] = intern(normal);
    }
    return symbol;
}

void SymbolTable::intern_from(const SymbolTable& from, std::span<const Symbol> from_symbols, Symbol* out) {
    if (released_) rebuild_index();
    const std::size_t count = from_symbols.size();
    // Grown once up front, so the slots fetched ahead are the ones then probed.
    if (!has_room(slots_.size(), texts_.size() + count)) grow_to(slots_for(texts_.size() + count, slots_.size()));
    // A large table misses the cache on nearly every lookup, three times over: the slot,
    // the pointer to the slot's text, and the text it compares. Each is fetched some
    // lookups ahead, once the one before it has arrived, so the misses overlap.
    constexpr std::size_t SLOT_AHEAD = 12;
    constexpr std::size_t POINTER_AHEAD = 8;
    constexpr std::size_t TEXT_AHEAD = 4;
    const std::size_t mask = slots_.size() - 1;
    const auto home = [&](std::size_t i) -> const Slot& {
        return slots_[static_cast<std::size_t>(from.hash(from_symbols[i])) & mask];
    };
    // The symbol in the first slot probed for text i when its tag matches, or NO_SYMBOL.
    const auto likely_symbol = [&](std::size_t i) {
        const Slot& slot = home(i);
        return !slot.empty() && slot.tag == tag_of(from.hash(from_symbols[i])) ? slot.symbol() : NO_SYMBOL;
    };
    for (std::size_t i = 0; i < std::min(SLOT_AHEAD, count); ++i) __builtin_prefetch(&home(i));
    for (std::size_t i = 0; i < count; ++i) {
        if (i + SLOT_AHEAD < count) __builtin_prefetch(&home(i + SLOT_AHEAD));
        if (i + POINTER_AHEAD < count) {
            if (const Symbol symbol = likely_symbol(i + POINTER_AHEAD); symbol != NO_SYMBOL) {
                __builtin_prefetch(&texts_[symbol]);
                __builtin_prefetch(&keys_[symbol]);
            }
        }
        if (i + TEXT_AHEAD < count) {
            if (const Symbol symbol = likely_symbol(i + TEXT_AHEAD); symbol != NO_SYMBOL) {
                __builtin_prefetch(texts_[symbol] - sizeof(std::uint32_t));
            }
        }
        const Symbol symbol = from_symbols[i];
        out[i] = intern(from.text(symbol), from.hash(symbol));
    }
}

std::optional<Symbol> SymbolTable::find(std::string_view text) const {
    if (released_) rebuild_index();
    if (slots_.empty()) return std::nullopt;
    const std::size_t i = slot_of(text, hash_of(text));
    if (slots_[i].empty()) return std::nullopt;
    return slots_[i].symbol();
}

}  // namespace vestigo

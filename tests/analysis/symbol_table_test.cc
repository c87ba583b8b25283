#include "analysis/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vestigo {
namespace {

TEST(SymbolTable, InternsEachTextOnceAndKeepsItsViewsValid) {
    SymbolTable table;
    // The empty text first: a fresh table holds no storage block yet.
    const Symbol empty = table.intern("");
    EXPECT_EQ(table.text(empty), "");
    EXPECT_EQ(table.intern(""), empty);

    // Enough texts to regrow the index many times and to fill several storage blocks.
    std::vector<Symbol> symbols;
    for (int i = 0; i < 20000; ++i) symbols.push_back(table.intern("name_" + std::to_string(i) + std::string(i % 7, 'x')));
    const std::string_view first = table.text(symbols[0]);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = "name_" + std::to_string(i) + std::string(i % 7, 'x');
        ASSERT_EQ(table.intern(text), symbols[i]) << text;
        ASSERT_EQ(table.text(symbols[i]), text);
        ASSERT_EQ(table.find(text), symbols[i]);
    }
    EXPECT_EQ(first, "name_0");
    EXPECT_EQ(table.size(), 20001u);
    EXPECT_FALSE(table.find("name_20000").has_value());
    EXPECT_FALSE(SymbolTable().find("x").has_value());

    // A text brought from another table with its hash lands on the same symbol.
    SymbolTable other;
    const Symbol there = other.intern("name_42");
    EXPECT_EQ(table.intern(other.text(there), other.hash(there)), symbols[42]);
}

// Texts whose hashes agree, as far apart in text as in length, are still told apart: the
// table trusts the hash to find a slot, never to decide equality.
TEST(SymbolTable, TellsApartTextsWhoseHashesAgree) {
    SymbolTable table;
    constexpr std::uint64_t SAME = 0x1234567800000007ull;
    const char* texts[] = {"alpha", "alphb", "al", "a_much_longer_name_than_the_others", ""};
    std::vector<Symbol> symbols;
    for (const char* text : texts) symbols.push_back(table.intern(text, SAME));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(table.text(symbols[i]), texts[i]);
        EXPECT_EQ(table.intern(texts[i], SAME), symbols[i]);
    }
    EXPECT_EQ(table.size(), std::size(texts));
}

// Interning another table's texts in one batch gives what interning them one by one
// gives, in both directions: texts the table holds, new ones (enough to grow its index in
// the middle of the batch), repeats within the batch, and non-ASCII texts that bring
// their normal form along.
TEST(SymbolTable, InternsAnotherTablesTextsInOneBatchAsOneByOne) {
    SymbolTable from;
    std::vector<Symbol> batch;
    for (int i = 0; i < 5000; ++i) batch.push_back(from.intern("t" + std::to_string(i % 3000)));
    batch.push_back(from.intern("\xef\xac\x81x"));
    batch.push_back(from.intern("fix"));

    SymbolTable batched;
    SymbolTable single;
    for (SymbolTable* table : {&batched, &single}) {
        for (int i = 0; i < 1000; i += 2) table->intern("t" + std::to_string(i));
    }
    std::vector<Symbol> out(batch.size(), NO_SYMBOL);
    batched.intern_from(from, batch, out.data());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        ASSERT_EQ(out[i], single.intern(from.text(batch[i]))) << i;
        ASSERT_EQ(batched.text(out[i]), from.text(batch[i]));
    }
    EXPECT_EQ(batched.size(), single.size());
    EXPECT_EQ(batched.key(out[out.size() - 2]), out.back());  // the ligature's key is "fix"
}

TEST(SymbolTable, LooksUpAgainAfterItsIndexIsReleased) {
    SymbolTable table;
    std::vector<Symbol> symbols;
    for (int i = 0; i < 1000; ++i) symbols.push_back(table.intern("t" + std::to_string(i)));
    const Symbol ligature = table.intern("\xef\xac\x81");
    table.release_index();
    EXPECT_EQ(table.text(symbols[7]), "t7");  // texts and keys need no index
    EXPECT_EQ(table.text(table.key(ligature)), "fi");
    EXPECT_EQ(table.find("t999"), symbols[999]);
    table.release_index();
    EXPECT_EQ(table.intern("t3"), symbols[3]);
    EXPECT_EQ(table.hash(symbols[3]), SymbolTable::hash_of("t3"));
    const Symbol fresh = table.intern("new");
    EXPECT_EQ(table.find("new"), fresh);
    EXPECT_EQ(table.size(), 1003u);  // "fi" came in as the ligature's key
}

TEST(SymbolTable, ResetForgetsEverythingAndServesAgain) {
    SymbolTable table;
    // First a table that grew past its first storage block and its first index, and a text
    // larger than a block; then small and large rounds on the same table.
    for (const int count : {20000, 10, 0, 20000}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < count; ++i) table.intern("n" + std::to_string(i));
        table.intern("\xef\xac\x81");  // brings its key "fi" along
        table.intern(std::string(100000, 'L'));  // last, in a block of its own size
        EXPECT_EQ(table.size(), static_cast<std::size_t>(count) + 3);

        table.reset(static_cast<std::size_t>(count) / 2);
        EXPECT_EQ(table.size(), 0u);
        EXPECT_FALSE(table.find("n0").has_value());
        EXPECT_FALSE(table.find("fi").has_value());
        const Symbol a = table.intern("alpha");
        EXPECT_EQ(a, 0u);
        EXPECT_EQ(table.intern("beta"), 1u);
        EXPECT_EQ(table.intern("alpha"), a);
        EXPECT_EQ(table.text(a), "alpha");
        EXPECT_EQ(table.key(a), a);
        table.reset(0);
    }
}

TEST(SymbolTable, KeysMeetUnderNfkc) {
    SymbolTable table;
    const Symbol ligature = table.intern("\xef\xac\x81le");  // U+FB01 LATIN SMALL LIGATURE FI, "le"
    const Symbol plain = table.intern("file");
    EXPECT_NE(ligature, plain);
    EXPECT_EQ(table.key(ligature), plain);
    EXPECT_EQ(table.key(plain), plain);
    const Symbol dotted = table.intern("m.\xef\xac\x81le");
    EXPECT_EQ(table.text(table.key(dotted)), "m.file");

    // Texts are told ASCII or not a word at a time: the one non-ASCII character may sit
    // anywhere in a text of any length, and the text still meets its normal form.
    // U+FB01 (three bytes) becomes "fi", U+00AA FEMININE ORDINAL INDICATOR (two) "a".
    const std::pair<std::string, std::string> characters[] = {{"\xef\xac\x81", "fi"}, {"\xc2\xaa", "a"}};
    for (const auto& [character, normal_form] : characters) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after = 0; after <= 9; ++after) {
                const std::string written = std::string(before, 'x') + character + std::string(after, 'y');
                const std::string normal = std::string(before, 'x') + normal_form + std::string(after, 'y');
                SCOPED_TRACE(written);
                EXPECT_EQ(table.text(table.key(table.intern(written))), normal);
                EXPECT_EQ(table.key(table.intern(normal)), table.intern(normal));
            }
        }
    }
}

}  // namespace
}  // namespace vestigo

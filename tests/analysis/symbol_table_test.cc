#include "analysis/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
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

TEST(SymbolTable, KeysMeetUnderNfkc) {
    SymbolTable table;
    const Symbol ligature = table.intern("\xef\xac\x81le");  // U+FB01 LATIN SMALL LIGATURE FI, "le"
    const Symbol plain = table.intern("file");
    EXPECT_NE(ligature, plain);
    EXPECT_EQ(table.key(ligature), plain);
    EXPECT_EQ(table.key(plain), plain);
    const Symbol dotted = table.intern("m.\xef\xac\x81le");
    EXPECT_EQ(table.text(table.key(dotted)), "m.file");
}

}  // namespace
}  // namespace vestigo

/*
 * Tests the Python parser from source text to syntax tree: which inputs it accepts, the message
 * and offset of a rejection, the byte ranges of nodes, and the values held by constants and names.
 * A typical test parses a snippet, checks which alternative the result holds, and then reads the
 * tree or the error from it. Two tests run over fixture files, one of them also over parts of the
 * standard library when python3 is found. The range check walks trees with its own stack, so it
 * can run on the very deep inputs too.
 */
#include "python/parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "python/arena.h"
#include "python/ast.h"
#include "python/ast_dump.h"
#include "python/visitor.h"

namespace vestigo::py {
namespace {

namespace fs = std::filesystem;

const fs::path CASES = fs::path(VESTIGO_SOURCE_DIR) / "tests" / "python" / "cases";

// Reads in binary so that byte offsets and CRLF line ends match what is on disk. A file that
// cannot be opened yields an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string repeat(std::string_view piece, int count) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    // Moving on by one byte rather than by the needle's length also counts overlapping matches:
    // "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

/// Every node's range lies within the text and, decorators aside, within its nearest
/// ranged ancestor's; starts never pass ends. Returns the first violation, empty if none.
std::string validate_ranges(const ast::Module& module, std::string_view text) {
    struct Pending {
        ast::NodeRef node;
        std::uint32_t lo, hi;  // the enclosing range
    };
    // An explicit stack replaces recursion, because some test inputs chain 100,000 operators and
    // recursion that deep could exhaust the call stack.
    std::vector<Pending> stack;
    const auto size = static_cast<std::uint32_t>(text.size());
    for (const ast::Stmt* s : module.body) stack.push_back({{ast::NodeRef::Type::Stmt, s}, 0, size});
    while (!stack.empty()) {
        // Copied out, not referenced: the pushes below may reallocate the stack.
        Pending p = stack.back();
        stack.pop_back();
        // A node without a range of its own hands the enclosing one on to its children.
        std::uint32_t lo = p.lo, hi = p.hi;
        if (const ast::Located* r = p.node.located()) {
            // With an enclosing range of 4:9, a child at 8:10 fails because 10 passes 9, while one
            // at 4:9 is accepted, as the bounds may touch.
            if (r->start > r->end || r->end > size || r->start < p.lo || r->end > p.hi) {
                return "node type " + std::to_string(static_cast<int>(p.node.type)) + " range " +
                       std::to_string(r->start) + ":" + std::to_string(r->end) + " outside " + std::to_string(p.lo) +
                       ":" + std::to_string(p.hi);
            }
            lo = r->start;
            hi = r->end;
        }
        ast::for_each_child(p.node, [&](ast::NodeRef child, bool is_decorator) {
            // A decorator stands before the statement that owns it: in "@dec\ndef f():" the name
            // is at 1:4 but the function starts at 5. It is therefore checked against the whole
            // text, and its own children are nested inside it again.
            stack.push_back({child, is_decorator ? 0 : lo, is_decorator ? size : hi});
        });
    }
    return {};
}

// Gives null for a syntax error or an empty module, so callers assert on it before use. The
// statement is reached through the parse result, which callers keep in a local while they use the
// pointer.
const ast::Stmt* first_statement(const ParseResult& result) {
    const auto* parsed = std::get_if<ParsedModule>(&result);
    if (!parsed || parsed->module().body.empty()) return nullptr;
    return parsed->module().body[0];
}

// Deeply nested constructs must be turned down with a syntax error instead of overflowing the call
// stack, while the long chains must parse. Accepted trees are also dumped and range-checked, which
// puts the dumper through the same sizes.
TEST(Parser, DeepInputsEndCleanly) {
    struct Case {
        const char* name;
        std::string source;
        bool parses;
    };
    std::string elifs = "if x:\n    pass\n" + repeat("elif x:\n    pass\n", 1000);
    std::string nested_ifs;
    // Line i is indented by i spaces, so each `if` sits in the body of the one before; the closing
    // `pass` needs 150 spaces to sit under the last, at 149.
    for (int i = 0; i < 150; ++i) nested_ifs += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    nested_ifs += std::string(150, ' ') + "pass\n";
    const Case cases[] = {
        {"10,000 open parentheses", repeat("(", 10000), false},
        {"10,000 nested parentheses", repeat("(", 10000) + "1" + repeat(")", 10000) + "\n", false},
        {"100,000-term sum", "x = 1" + repeat(" + 1", 99999) + "\n", true},
        {"100,000 unary minus", repeat("-", 100000) + "1\n", false},
        {"100,000 not", repeat("not ", 100000) + "x\n", false},
        {"10,000 nested lists", repeat("[", 10000) + repeat("]", 10000) + "\n", false},
        {"10,000 nested lambdas", repeat("lambda: ", 10000) + "0\n", false},
        {"10,000 nested conditionals", repeat("a if b else ", 10000) + "c\n", false},
        {"10,000 chained powers", "2" + repeat(" ** 2", 10000) + "\n", false},
        {"200 nested f-strings", repeat("f'{", 200) + "1" + repeat("}'", 200) + "\n", false},
        {"150 nested blocks", nested_ifs, false},
        {"1,000 elif branches", elifs, true},
        {"100,000 attribute accesses", "a" + repeat(".b", 100000) + "\n", true},
        {"50,000 calls", "f" + repeat("()", 50000) + "\n", true},
        {"50,000 subscripts", "x" + repeat("[0]", 50000) + "\n", true},
        {"100,000 comparisons", "a" + repeat(" < a", 100000) + "\n", true},
        {"100,000 string pieces", "x = " + repeat("'a' ", 100000) + "\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParseResult result = parse_module(c.source);
        // The streamed text is evaluated only when the assertion fails. If parsing was expected,
        // the result then holds a SyntaxError, so std::get does not throw.
        ASSERT_EQ(std::holds_alternative<ParsedModule>(result), c.parses)
            << (c.parses ? std::get<SyntaxError>(result).message : "accepted");
        if (!c.parses) continue;
        std::string dump;
        dump_module(std::get<ParsedModule>(result).module(), dump);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test with no scan of a huge dump.
        EXPECT_EQ(dump.rfind("Module\n  ", 0), 0u);
        EXPECT_EQ(validate_ranges(std::get<ParsedModule>(result).module(), c.source), "");
    }
}

TEST(Parser, LongSumDumpsEveryTerm) {
    // One leading term plus 99,999 additions gives 100,000 constants and 99,999 operators, so a
    // dump that drops terms shows in the counts.
    std::string source = "x = 1" + repeat(" + 1", 99999) + "\n";
    ParseResult result = parse_module(source);
    ASSERT_TRUE(std::holds_alternative<ParsedModule>(result));
    std::string dump;
    dump_module(std::get<ParsedModule>(result).module(), dump);
    EXPECT_EQ(count_of(dump, "op=Add"), 99999u);
    EXPECT_EQ(count_of(dump, "Constant(Int)"), 100000u);
}

TEST(Parser, StatementRangesFollowCPython) {
    struct Case {
        std::string source;
        // Located by its first occurrence in `source`, so it must not also appear earlier there.
        std::string statement;  // the text the first statement's range covers
    };
    // Ranges leave out decorators, trailing comments and blank lines, but a function's one-line
    // body keeps its closing semicolon. Offsets are in bytes with a byte order mark included: its
    // three bytes put x = 1 at 3:8.
    const Case cases[] = {
        {"@dec\ndef f():\n    pass  # c\n", "def f():\n    pass"},
        {"@a\n@b(1)\nasync def f(): return 1\n", "async def f(): return 1"},
        {"@a\nclass C:\n    x = 1\n\n    # trailing\n\n", "class C:\n    x = 1"},
        {"if x:\n    a = 1\nelif y:\n    pass\nelse:\n    b = 2\n\n", "if x:\n    a = 1\nelif y:\n    pass\nelse:\n    b = 2"},
        {"x = (1 +\n     2)  # c\n", "x = (1 +\n     2)"},
        {"def f(): x = 1; y = 2;\n", "def f(): x = 1; y = 2;"},
        {"x = 1; y = 2\n", "x = 1"},
        {"a: int\n", "a: int"},
        {"\xef\xbb\xbfx = 1\n", "x = 1"},
        {"x = 1\r\ny = 2\r\n", "x = 1"},
        {"try:\n    pass\nexcept E:\n    pass\nfinally:\n    z = 1\n", "try:\n    pass\nexcept E:\n    pass\nfinally:\n    z = 1"},
        {"match x:\n    case 1:\n        y = 2\n", "match x:\n    case 1:\n        y = 2"},
        {"def f():\n    return 1", "def f():\n    return 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParseResult result = parse_module(c.source);
        const ast::Stmt* s = first_statement(result);
        ASSERT_NE(s, nullptr);
        std::size_t start = c.source.find(c.statement);
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(s->start, start);
        EXPECT_EQ(s->end, start + c.statement.size());
    }
}

TEST(Parser, ElifIsAnIfAloneInOrelse) {
    ParseResult result = parse_module("if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n");
    const ast::Stmt* s = first_statement(result);
    ASSERT_NE(s, nullptr);
    const auto* outer = s->as<ast::If>();
    // The else branch hangs on the inner If, which leaves the elif as the outer one's single
    // orelse entry. The first two lines take 6 and 9 bytes, so the inner If starts at 15.
    ASSERT_EQ(outer->orelse.size, 1u);
    ASSERT_EQ(outer->orelse[0]->kind, ast::StmtKind::If);
    const auto* inner = outer->orelse[0]->as<ast::If>();
    EXPECT_EQ(inner->start, 15u);  // at `elif`
    EXPECT_EQ(inner->orelse.size, 1u);
    EXPECT_EQ(inner->orelse[0]->kind, ast::StmtKind::Pass);
}

TEST(Parser, RejectsWithMessageAndOffset) {
    struct Case {
        const char* source;
        const char* message;
        std::uint32_t offset;
    };
    // The offset marks the offending part, not the start of the statement: in x = [a, 1] = 2 it is
    // 8, the literal inside the list target. Mixed string pieces are reported at the first piece,
    // offset 4.
    const Case cases[] = {
        {"f() = 1\n", "cannot assign to function call", 0},
        {"x = [a, 1] = 2\n", "cannot assign to literal", 8},
        {"del f()\n", "cannot delete function call", 4},
        {"for 1 in x: pass\n", "cannot assign to literal", 4},
        {"f(a=1, b)\n", "positional argument follows keyword argument", 7},
        {"f(**k, b)\n", "positional argument follows keyword argument unpacking", 7},
        {"f(a, x for x in y)\n", "Generator expression must be parenthesized", 5},
        {"class C(x for x in y): pass\n", "Generator expression must be parenthesized", 8},
        {"def f(a=1, b): pass\n", "non-default argument follows default argument", 11},
        {"def f(*): pass\n", "named arguments must follow bare *", 7},
        {"(a, b): int\n", "only single target (not tuple) can be annotated", 0},
        {"a, b += 1\n", "'tuple' is an illegal expression for augmented assignment", 0},
        {"print((*a))\n", "cannot use starred expression here", 7},
        {"x := 1\n", "invalid syntax", 2},
        {"from a import b,\n", "trailing comma not allowed without surrounding parentheses", 15},
        {"x = 'a' b'b'\n", "cannot mix bytes and nonbytes literals", 4},
        {"try:\n    pass\nx = 1\n", "expected 'except' or 'finally' block", 14},
        {"if x:\npass\n", "expected an indented block", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParseResult result = parse_module(c.source);
        ASSERT_TRUE(std::holds_alternative<SyntaxError>(result));
        EXPECT_EQ(std::get<SyntaxError>(result).message, c.message);
        EXPECT_EQ(std::get<SyntaxError>(result).offset, c.offset);
    }
}

TEST(Parser, ConstantsCarryDecodedValues) {
    struct Case {
        const char* source;
        ast::ConstantKind kind;
        std::string value;
    };
    // Adjacent string pieces are decoded and joined, as 'a\x41' "b" gives aAb. Numbers keep their
    // source spelling, with prefix, underscores and suffix, and an ellipsis has no text.
    const Case cases[] = {
        {"x = 'plain'\n", ast::ConstantKind::Str, "plain"},
        {"x = 'a\\x41' \"b\"\n", ast::ConstantKind::Str, "aAb"},
        {"x = '''a\r\nb'''\n", ast::ConstantKind::Str, "a\nb"},
        {"x = r'\\d'\n", ast::ConstantKind::Str, "\\d"},
        {"x = b'\\xff\\x00' b'z'\n", ast::ConstantKind::Bytes, std::string("\xff\0z", 3)},
        {"x = '\\ud800'\n", ast::ConstantKind::Str, "\xed\xa0\x80"},
        {"x = '\\N{BULLET}'\n", ast::ConstantKind::Str, "\xe2\x80\xa2"},
        {"x = 0xE\n", ast::ConstantKind::Int, "0xE"},
        {"x = 1e5\n", ast::ConstantKind::Float, "1e5"},
        {"x = 1_0.5j\n", ast::ConstantKind::Complex, "1_0.5j"},
        {"x = ...\n", ast::ConstantKind::Ellipsis, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParseResult result = parse_module(c.source);
        const ast::Stmt* s = first_statement(result);
        ASSERT_NE(s, nullptr);
        const ast::Expr* value = s->as<ast::Assign>()->value;
        ASSERT_EQ(value->kind, ast::ExprKind::Constant);
        EXPECT_EQ(value->as<ast::Constant>()->value_kind, c.kind);
        EXPECT_EQ(value->as<ast::Constant>()->value, c.value);
    }
}

TEST(Parser, IdentifiersViewTheSourceUnlessNormalised) {
    // Kept in a local because names may point into it, so it has to outlive their use.
    std::string source = "name = 1\n\xef\xac\x81le = 2\n";  // the second begins with U+FB01 (fi)
    ParseResult result = parse_module(source);
    ASSERT_TRUE(std::holds_alternative<ParsedModule>(result));
    const auto& body = std::get<ParsedModule>(result).module().body;
    ASSERT_EQ(body.size, 2u);
    const auto* plain = body[0]->as<ast::Assign>()->targets[0]->as<ast::Name>();
    const auto* folded = body[1]->as<ast::Assign>()->targets[0]->as<ast::Name>();
    EXPECT_EQ(plain->id, "name");
    // Equal addresses prove that no copy was made; `name` stands at offset 0.
    EXPECT_EQ(plain->id.data(), source.data());
    EXPECT_EQ(folded->id, "file");
    // U+FB01 folds to the two letters fi, which the source does not contain, so this name needs
    // storage elsewhere.
    EXPECT_FALSE(folded->id.data() >= source.data() && folded->id.data() < source.data() + source.size());
}

TEST(Parser, HandWrittenDumpsOfNewerSyntax) {
    int compared = 0;
    // Driven by the .dump files, so a .py case without one is not compared here.
    for (const auto& entry : fs::directory_iterator(CASES / "ok")) {
        if (entry.path().extension() != ".dump") continue;
        fs::path source_path = entry.path();
        source_path.replace_extension(".py");
        SCOPED_TRACE(source_path.string());
        std::string source = read_file(source_path);
        ParseResult result = parse_module(source);
        ASSERT_TRUE(std::holds_alternative<ParsedModule>(result)) << std::get<SyntaxError>(result).message;
        std::string dump;
        dump_module(std::get<ParsedModule>(result).module(), dump);
        EXPECT_EQ(dump, read_file(entry.path()));
        ++compared;
    }
    // Without this, a directory with no dumps would let the test pass having checked nothing.
    EXPECT_GT(compared, 0) << "no .dump fixtures found under " << (CASES / "ok");
}

std::vector<fs::path> python_files_under(const fs::path& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    // Given an error code, constructing and advancing the iterator report failure without
    // throwing: a missing root gives an empty list, and a failure midway ends the walk with the
    // files found so far.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".py") files.push_back(it->path());
    }
    return files;
}

fs::path cpython_stdlib() {
    // If python3 is not installed, the shell still starts and the pipe simply yields no text, so
    // that case also ends in an empty path.
    std::FILE* pipe = ::popen("python3 -c 'import sysconfig;print(sysconfig.get_paths()[\"stdlib\"])'", "r");
    if (!pipe) return {};
    char buffer[4096];
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(Parser, RangesNestOverTheCorpus) {
    std::vector<fs::path> files = python_files_under(CASES / "ok");
    fs::path stdlib = cpython_stdlib();
    // An empty path means no standard library was found; the fixtures are then the whole corpus
    // and must alone exceed the 20-file floor below.
    if (!stdlib.empty()) {
        // Entries may be directories or single files, and those the installation lacks are
        // skipped.
        for (const char* part : {"json", "email", "asyncio", "test/test_grammar.py", "test/test_patma.py"}) {
            fs::path p = stdlib / part;
            if (fs::is_directory(p)) {
                auto more = python_files_under(p);
                files.insert(files.end(), more.begin(), more.end());
            } else if (fs::exists(p)) {
                files.push_back(p);
            }
        }
    }
    ASSERT_GT(files.size(), 20u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string source = read_file(file);
        ParseResult result = parse_module(source);
        ASSERT_TRUE(std::holds_alternative<ParsedModule>(result)) << std::get<SyntaxError>(result).message;
        EXPECT_EQ(validate_ranges(std::get<ParsedModule>(result).module(), source), "");
    }
}

}  // namespace
}  // namespace vestigo::py

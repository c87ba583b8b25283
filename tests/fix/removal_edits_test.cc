/*
 * Feeds small Python sources and hand-made findings to `remove_definitions` and compares the text
 * that comes back, byte for byte where a full result is expected. Most tests build a source
 * string, derive each finding's span from it with `at`, and pass a table of cases through `check`,
 * which also demands that no message was produced. Tests that look at the removed findings, the
 * messages or `known_valid` call `remove_definitions` themselves. Spans are half-open byte offsets
 * into the text before any cut, so each one must be computed from the same string that is passed
 * in.
 */
#include "fix/removal_edits.h"

#include <gtest/gtest.h>

namespace vestigo {
namespace {

/// A finding named `name` whose span is the first occurrence of `statement` in `text`.
Finding at(const std::string& text, std::string name, const std::string& statement) {
    // `kind` keeps its default here, so tests about values with effects or class bodies set it on
    // the returned finding. Only the first occurrence is found: a statement that also appears
    // earlier in the text would get the wrong span.
    Finding f;
    f.name = std::move(name);
    f.path = "pkg/mod.py";
    const std::size_t start = text.find(statement);
    // A failed EXPECT does not end the test, so a mistyped statement is reported here and the case
    // then runs on with a meaningless span. Look at this failure first when several appear
    // together.
    EXPECT_NE(start, std::string::npos) << statement;
    f.span_start = static_cast<std::uint32_t>(start);
    f.span_end = static_cast<std::uint32_t>(start + statement.size());
    return f;
}

// Takes the offsets as given, without a text to check them against, which lets tests build spans
// that are out of range, backwards or over another definition.
Finding span(std::string name, std::uint32_t start, std::uint32_t end) {
    Finding f;
    f.name = std::move(name);
    f.path = "pkg/mod.py";
    f.span_start = start;
    f.span_end = end;
    return f;
}

// Keeps the order of the vector, so an expected string such as "d,a" checks the order of the cuts
// as well as which findings were cut.
std::string names(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += (out.empty() ? "" : ",") + f.name;
    return out;
}

struct Case {
    std::string label;
    std::string text;
    std::vector<Finding> findings;
    std::string expected;
};

// For cases where every finding is cut without complaint. `messages.front()` is evaluated only
// when the expectation fails, that is, when there is a message, so it is not called on an empty
// vector.
void check(const Case& c) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> messages;
    FileRemoval removal = remove_definitions(c.text, "pkg/mod.py", c.findings, messages);
    EXPECT_EQ(removal.text, c.expected);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST(RemoveDefinitions, CutsLineBreakAndOneEmptyLine) {
    const std::string one = "X = 1\nY = 2\n";
    const std::string two = "def a():\n    return 1\n\n\ndef b():\n    pass\n";
    const std::string crlf = "def a():\r\n    pass\r\n\r\nx = 1\r\n";
    const std::string pair = "def a():\n    pass\n\ndef b():\n    pass\n";
    const std::string last = "x = 1\ny = 2";
    const std::string lone_cr = "x = 1\ry = 2\r\rz = 3\r";
    // A cut takes the statement, its line break and at most one empty line after it. In `two` the
    // span ends at 21, the line break is byte 21 and the first empty line byte 22, so the second
    // empty line at 23 survives as the leading "\n" of the result. With lone CRs only the break
    // that ends `y = 2` goes, and the CR after it stays.
    const Case cases[] = {
        {"variable", one, {span("X", 0, 5)}, "Y = 2\n"},
        {"one of two blank lines stays", two, {span("a", 0, 21)}, "\ndef b():\n    pass\n"},
        {"CR LF line breaks", crlf, {span("a", 0, 18)}, "x = 1\r\n"},
        {"two functions, the later cut first", pair, {at(pair, "a", "def a():\n    pass"), at(pair, "b", "def b():\n    pass")}, ""},
        {"no final line break", last, {at(last, "y", "y = 2")}, "x = 1\n"},
        {"a lone CR is a line break but not an empty line", lone_cr, {at(lone_cr, "y", "y = 2")}, "x = 1\r\rz = 3\r"},
    };
    for (const Case& c : cases) check(c);
}

// The method is listed before its class on purpose: containment has to be found from the spans,
// not from the order of the findings. Only the class counts as removed, and the contained method
// is dropped without a message.
TEST(RemoveDefinitions, OuterDefinitionTakesContainedOnesWithIt) {
    const std::string text = "class C:\n    def m(self):\n        pass\n\nx = 1\n";
    std::vector<std::string> messages;
    FileRemoval removal = remove_definitions(
        text, "pkg/mod.py", {at(text, "m", "def m(self):\n        pass"), at(text, "C", "class C:\n    def m(self):\n        pass")},
        messages);
    EXPECT_EQ(removal.text, "x = 1\n");
    EXPECT_EQ(names(removal.removed), "C");
    EXPECT_TRUE(messages.empty());
}

// `a` and `b` have equal spans, so a second cut at the same offsets would eat into the next line.
// One of them stands for the statement and the later statement is cut first, hence "d,a". `c` has
// no finding, yet the whole tuple assignment goes: the check that all targets are dead belongs to
// `keep_shared_statements`, which has to run before this.
TEST(RemoveDefinitions, OneStatementBindingSeveralNamesIsCutOnce) {
    const std::string text = "a = b = 1\n(c, d) = 2, 3\nkeep = 4\n";
    std::vector<std::string> messages;
    FileRemoval removal = remove_definitions(
        text, "pkg/mod.py",
        {at(text, "a", "a = b = 1"), at(text, "b", "a = b = 1"), at(text, "d", "(c, d) = 2, 3")}, messages);
    EXPECT_EQ(removal.text, "keep = 4\n");
    EXPECT_EQ(names(removal.removed), "d,a");
}

TEST(RemoveDefinitions, KeepsIndentationOfWhatStays) {
    const std::string methods = "class A:\n    def f(self):\n        pass\n\n    def g(self):\n        pass\n";
    const std::string tabs = "if x:\n\ty = 1\n\tz = 2\n";
    const std::string comment = "x = 1  # keep me\ny = 2\n";
    const std::string indented_comment = "if c:\n    x = 1  # why\n    y = 2\n";
    // The indentation in front of a cut statement goes only when its whole line goes. If a comment
    // follows, the statement and the spaces up to the `#` are cut while indentation and line break
    // stay: "    x = 1  # why" becomes "    # why".
    const Case cases[] = {
        {"method", methods, {at(methods, "f", "def f(self):\n        pass")}, "class A:\n    def g(self):\n        pass\n"},
        {"tab indentation", tabs, {at(tabs, "y", "y = 1")}, "if x:\n\tz = 2\n"},
        {"a trailing comment stays", comment, {at(comment, "x", "x = 1")}, "# keep me\ny = 2\n"},
        {"a trailing comment keeps its indentation", indented_comment, {at(indented_comment, "x", "x = 1")},
         "if c:\n    # why\n    y = 2\n"},
    };
    for (const Case& c : cases) check(c);
}

// The spans start at `def`, `async def` or `class`, not at the decorator, so the cut has to reach
// upwards by itself. A decorator left behind would attach to the next definition or be a syntax
// error. The reach covers decorators spread over several lines, spaces around the dots and
// comments between decorators, and it stops at an ordinary statement such as `import x`.
TEST(RemoveDefinitions, DecoratorsGoWithTheirDefinition) {
    const std::string multi_line = "@app.route(\n    \"/x\",\n)\n@cache\ndef f():\n    pass\nx = 1\n";
    const std::string method =
        "class A:\n    @property\n    # a comment\n    @other . deco\n    def p(self):\n        return 1\n\n    def q(self):\n        pass\n";
    const std::string async_def = "@d\nasync def f():\n    pass\n";
    const std::string klass = "import x\n@dataclass(frozen=True)\nclass K:\n    a: int\ny = 1\n";
    const Case cases[] = {
        {"multi-line decorator", multi_line, {at(multi_line, "f", "def f():\n    pass")}, "x = 1\n"},
        {"decorated method", method, {at(method, "p", "def p(self):\n        return 1")},
         "class A:\n    def q(self):\n        pass\n"},
        {"async function", async_def, {at(async_def, "f", "async def f():\n    pass")}, ""},
        {"class", klass, {at(klass, "K", "class K:\n    a: int")}, "import x\ny = 1\n"},
    };
    for (const Case& c : cases) check(c);
}

// Each cut takes one separator with it, so no line starts with a semicolon or holds two in a row.
// The last statement takes the one before it: "x = 1; y = 2" without `y` is "x = 1". When nothing
// is left on the line, the line break goes too, as with both statements cut or a lone trailing
// semicolon.
TEST(RemoveDefinitions, StatementsJoinedBySemicolonsStayValid) {
    const std::string text = "x = 1; y = 2\n";
    const std::string three = "a = 1 ; b = 2 ; c = 3\n";
    const std::string trailing = "x = 1;\nz = 3\n";
    const std::string indented = "if c:\n    x = 1; y = 2\n";
    const Case cases[] = {
        {"first of two", text, {at(text, "x", "x = 1")}, "y = 2\n"},
        {"last of two", text, {at(text, "y", "y = 2")}, "x = 1\n"},
        {"both", text, {at(text, "x", "x = 1"), at(text, "y", "y = 2")}, ""},
        {"middle of three", three, {at(three, "b", "b = 2")}, "a = 1 ; c = 3\n"},
        {"trailing semicolon", trailing, {at(trailing, "x", "x = 1")}, "z = 3\n"},
        {"indented first of two", indented, {at(indented, "x", "x = 1")}, "if c:\n    y = 2\n"},
    };
    for (const Case& c : cases) check(c);
}

// Python needs at least one statement in a block, so a block that loses its last one gets a single
// `pass`, however many cuts emptied it. The `pass` takes over the block's own indentation, tabs
// included, and the line break style around it. Comments do not count as statements, so a block
// left with only comments is filled, while a docstring does count and needs no `pass`.
TEST(RemoveDefinitions, EmptiedBlocksGetPass) {
    const std::string only_method = "class A:\n    def f(self):\n        pass\n\n\nx = 1\n";
    const std::string two_methods = "class A:\n    def f(self):\n        pass\n    def g(self):\n        pass\nz = 1\n";
    const std::string if_body = "if TYPE_CHECKING:\n    X = 1\nelse:\n    Y = 2\n";
    const std::string try_body = "try:\n    X = 1\nexcept ImportError:\n    pass\n";
    const std::string one_line = "if c: x = 1\ny = 2\n";
    const std::string one_line_two = "if c: a = 1; b = 2\n";
    const std::string nested = "def outer():\n    def inner():\n        pass\n";
    const std::string with_comment = "class A:  # note\n    # only a method\n    def f(self): pass  # tail\n";
    const std::string docstring = "class A:\n    \"\"\"Doc.\"\"\"\n    def f(self):\n        pass\n";
    const std::string crlf = "class A:\r\n\tdef f(self):\r\n\t\tpass\r\n";
    const std::string decorated = "class A:\n    @staticmethod\n    def f():\n        pass\n";
    const std::string last_line = "if c:\n    X = 1";
    // The literal is split after the mark because a C++ hex escape takes in every hex digit that
    // follows: joined up, the `de` and `f` of `def` would become part of `\xBF`.
    const std::string bom_tab = "\xEF\xBB\xBF" "def g():\n\tclass C: pass\n";
    const std::string bom_in_line = "\xEF\xBB\xBF" "if c:\n  a = 1; b = 2\n";
    const Case cases[] = {
        {"only method", only_method, {at(only_method, "f", "def f(self):\n        pass")}, "class A:\n    pass\n\nx = 1\n"},
        {"two methods", two_methods,
         {at(two_methods, "f", "def f(self):\n        pass"), at(two_methods, "g", "def g(self):\n        pass")},
         "class A:\n    pass\nz = 1\n"},
        {"if and else bodies", if_body, {at(if_body, "X", "X = 1"), at(if_body, "Y", "Y = 2")},
         "if TYPE_CHECKING:\n    pass\nelse:\n    pass\n"},
        {"try body", try_body, {at(try_body, "X", "X = 1")}, "try:\n    pass\nexcept ImportError:\n    pass\n"},
        {"body on the header line", one_line, {at(one_line, "x", "x = 1")}, "if c: pass\ny = 2\n"},
        {"two statements on the header line", one_line_two, {at(one_line_two, "a", "a = 1"), at(one_line_two, "b", "b = 2")},
         "if c: pass\n"},
        {"nested function", nested, {at(nested, "inner", "def inner():\n        pass")}, "def outer():\n    pass\n"},
        {"comments stay", with_comment, {at(with_comment, "f", "def f(self): pass")},
         "class A:  # note\n    # only a method\n    pass  # tail\n"},
        {"a docstring is a statement", docstring, {at(docstring, "f", "def f(self):\n        pass")},
         "class A:\n    \"\"\"Doc.\"\"\"\n"},
        {"CR LF and tabs", crlf, {at(crlf, "f", "def f(self):\r\n\t\tpass")}, "class A:\r\n\tpass\r\n"},
        {"decorated only method", decorated, {at(decorated, "f", "def f():\n        pass")}, "class A:\n    pass\n"},
        {"no final line break", last_line, {at(last_line, "X", "X = 1")}, "if c:\n    pass"},
        // The mark before the first header is not indentation to copy.
        {"byte-order mark, tab", bom_tab, {at(bom_tab, "C", "class C: pass")}, "\xEF\xBB\xBF" "def g():\n\tpass\n"},
        {"byte-order mark, two statements", bom_in_line, {at(bom_in_line, "a", "a = 1"), at(bom_in_line, "b", "b = 2")},
         "\xEF\xBB\xBF" "if c:\n  pass\n"},
    };
    for (const Case& c : cases) check(c);
}

TEST(RemoveDefinitions, SaysWhenItHasParsedTheResult) {
    // Where the cuts leave nothing to fill or tidy, the result has been parsed here and
    // the caller need not parse it again; otherwise the caller still must.
    const std::string clean = "def dead():\n    pass\nx = 1\n";
    const std::string emptied = "class A:\n    def f(self):\n        pass\nx = 1\n";
    const std::string blank = "a = 1\n\n\ndef dead():\n    pass\n\n\nb = 2\n";
    const std::string broken = "def dead():\n    pass\nx = (\n";
    struct KnownCase {
        std::string label;
        std::string text;
        Finding finding;
        bool known_valid;
    };
    // In `blank`, two empty lines stand on each side of `dead`. The cut takes one, the remaining
    // three are one too many, and that tidying makes the flag false. `broken` needs no tidying,
    // but its open bracket makes the parse fail. The flag is false there as well, though the
    // finding still counts as removed.
    const KnownCase cases[] = {
        {"clean cut", clean, at(clean, "dead", "def dead():\n    pass"), true},
        {"emptied block", emptied, at(emptied, "f", "def f(self):\n        pass"), false},
        {"blank lines to tidy", blank, at(blank, "dead", "def dead():\n    pass"), false},
        {"invalid after the cut", broken, at(broken, "dead", "def dead():\n    pass"), false},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> messages;
        FileRemoval removal = remove_definitions(c.text, "pkg/mod.py", {c.finding}, messages);
        EXPECT_EQ(removal.removed.size(), 1u);
        EXPECT_EQ(removal.known_valid, c.known_valid) << removal.text;
    }
}

TEST(RemoveDefinitions, TidiesOnlyTheBlankLinesACutLeavesAndNeverInsideStrings) {
    // Two empty lines before the cut and two after it, less the one the cut takes, make three,
    // which collapse to two. The run of four between `a` and `b` does not touch the cut and keeps
    // its length.
    const std::string far = "a = 1\n\n\n\n\nb = 2\n\n\ndef dead():\n    pass\n\n\nc = 3\n";
    check({"a run far from the cut stays", far, {at(far, "dead", "def dead():\n    pass")},
           "a = 1\n\n\n\n\nb = 2\n\n\nc = 3\n"});
    // Long runs of empty lines sit inside a docstring and inside an f-string, and another lies
    // between statements far from the cut. Only the three empty lines directly before `dead`
    // change, to two, which shows that the limit also holds when the cut reaches the end of the
    // text.
    const std::string text =
        "def f():\n    \"\"\"Doc.\n\n\n\n    end\"\"\"\n\n\n\n\nx = 1\n"
        "y = f'''{x}\n\n\n\n'''\n\n\n\n"
        "def dead():\n    pass\n";
    check({"strings keep their blank lines", text, {at(text, "dead", "def dead():\n    pass")},
           "def f():\n    \"\"\"Doc.\n\n\n\n    end\"\"\"\n\n\n\n\nx = 1\ny = f'''{x}\n\n\n\n'''\n\n\n"});
    // A `pass` put into an emptied block moves every string after it: the blank lines
    // the cut leaves after it still collapse, those inside the string and far away stay.
    const std::string filled = "class A:\n    def f(self):\n        pass\n\n\n\n\ns = '''\n\n\n\n'''\n\n\n\nz = 1\n";
    check({"after a filled block", filled, {at(filled, "f", "def f(self):\n        pass")},
           "class A:\n    pass\n\n\ns = '''\n\n\n\n'''\n\n\n\nz = 1\n"});
    // The first statement of a file that starts with a byte-order mark goes with its line.
    const std::string marked = "\xEF\xBB\xBFX = 1\nY = 2\n";
    check({"after a byte-order mark", marked, {at(marked, "X", "X = 1")}, "\xEF\xBB\xBFY = 2\n"});
}

TEST(RemoveDefinitions, AValueThatMayHaveEffectsStaysWithoutItsBinding) {
    // The second string is what must remain of the statement; empty means the whole line goes.
    // Calls stay, and so do attribute reads and subscripts, which can run code in Python, and a
    // walrus, which binds another name. Plain names, arithmetic and displays count as plain data.
    // In `a = b = make(...)` both targets go, though only `a` has a finding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"_handle = atexit.register(cleanup)", "atexit.register(cleanup)"},
        {"_ = print('x')", "print('x')"},
        {"x: int = f()", "f()"},
        {"t = obj.attr", "obj.attr"},
        {"s = d['k']", "d['k']"},
        {"w = (y := 3)", "(y := 3)"},
        {"m = f'{g()}'", "f'{g()}'"},
        {"a = b = make(\n    1,\n)", "make(\n    1,\n)"},
        // Plain data goes whole.
        {"c = [1, 2, (3, 4)]", ""},
        {"n = -1 + 2 * other", ""},
        {"k = {'a': b, **rest}", ""},
        {"h: int", ""},
    };
    for (const auto& [statement, stays] : cases) {
        const std::string text = "first = 1\n" + statement + "\nlast = 2\n";
        // The first character serves as the name. It lies inside the span, which is enough for the
        // check that the span still contains the name, even for `_handle`.
        Finding finding = at(text, statement.substr(0, 1), statement);
        finding.kind = DefinitionKind::Variable;
        check({statement, text, {finding}, "first = 1\n" + (stays.empty() ? "" : stays + "\n") + "last = 2\n"});
    }
}

TEST(RemoveDefinitions, AClassWhoseBodyMayHaveEffectsIsKeptWithAMessage) {
    const struct {
        const char* body;
        const char* effect;  // the line the message names; null: the class goes
    } cases[] = {
        {"    _handle = atexit.register(cleanup)\n", "_handle = atexit.register(cleanup)"},
        {"    \"\"\"Doc.\"\"\"\n    x: int = make()\n", "x: int = make()"},
        {"    if DEBUG:\n        level = os.environ['LEVEL']\n", "level = os.environ['LEVEL']"},
        {"    class Inner:\n        slot = registry.add(1)\n", "slot = registry.add(1)"},
        // A method body runs only when called; plain data does nothing.
        {"    def m(self):\n        self.x = f()\n        return g()\n    y = 1\n", nullptr},
        {"    async def m(self):\n        v = await f()\n", nullptr},
        {"    def m(self): return g()\n    h = hook()\n", "h = hook()"},
        {"    names = ['a', 'b']\n    count = 2 * 3\n", nullptr},
    };
    for (const auto& c : cases) {
        const std::string klass = std::string("class Dead:\n") + c.body;
        const std::string text = "x = 1\n" + klass + "z = 2\n";
        // The last line break is left out of the span, since a finding ends with its last
        // statement and the cut takes the line break itself.
        Finding finding = at(text, "Dead", klass.substr(0, klass.size() - 1));
        finding.kind = DefinitionKind::Class;
        std::vector<std::string> messages;
        // The path passed here differs from the "pkg/mod.py" that `at` stores in the finding. The
        // expected message starts with "m.py", so messages use the argument, not the finding's own
        // path.
        const FileRemoval removal = remove_definitions(text, "m.py", {finding}, messages);
        if (c.effect == nullptr) {
            EXPECT_EQ(removal.text, "x = 1\nz = 2\n") << c.body;
            EXPECT_TRUE(messages.empty()) << c.body;
        } else {
            // A class with an effect stays whole: nothing inside it is cut, and the message quotes
            // the statement without its indentation, even from a nested `if` or an inner class.
            EXPECT_EQ(removal.text, text) << c.body;
            EXPECT_EQ(messages, std::vector<std::string>{std::string("m.py:Dead: kept, its body runs `") + c.effect +
                                                         "` when the class is defined"});
        }
    }
}

TEST(RemoveDefinitions, SkipsFindingsWhoseSpanNoLongerFits) {
    const std::string text = "def a():\n    pass\n\ndef b():\n    pass\n";
    std::vector<std::string> messages;
    FileRemoval removal = remove_definitions(
        text, "pkg/mod.py",
        {at(text, "b", "def b():\n    pass"), span("renamed", 0, 17), span("gone", 40, 60), span("backwards", 38, 37)},
        messages);
    EXPECT_EQ(removal.text, "def a():\n    pass\n\n");
    EXPECT_EQ(names(removal.removed), "b");
    // Messages follow the order in which findings are handled, from the highest start down (40,
    // 38, 19, 0), not the order they were passed in. A finding that is skipped does not stop the
    // others: `b` is cut between the second and third message.
    const std::vector<std::string> expected = {
        "pkg/mod.py:gone: invalid span after edits",
        "pkg/mod.py:backwards: invalid span after edits",
        "pkg/mod.py:renamed: span no longer contains name (file may have changed)",
    };
    EXPECT_EQ(messages, expected);
}

// With no name to look for, the span alone decides what is cut, and the finding is still reported
// as removed.
TEST(RemoveDefinitions, EmptyNameIsCutWithoutNameCheck) {
    const std::string text = "x = 1\ny = 2\n";
    std::vector<std::string> messages;
    FileRemoval removal = remove_definitions(text, "pkg/mod.py", {span("", 0, 5)}, messages);
    EXPECT_EQ(removal.text, "y = 2\n");
    EXPECT_EQ(removal.removed.size(), 1u);
}

}  // namespace
}  // namespace vestigo

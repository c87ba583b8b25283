/*
 * Parses short Python sources, collects each into a ModuleSummary and checks the definitions,
 * references, exports, spans and positions in it. Table tests run their rows through one helper
 * that compares two compact dumps, so an expected string pins content and order alike. References
 * hold symbols, which can be turned back into text only with the SymbolTable that was passed to
 * the collector, so the table must stay around as long as the summary is read. Other tests read
 * the summary directly where the dumps leave something out, such as spans or privacy.
 */
#include "analysis/collect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "python/parser.h"

namespace vestigo {
namespace {

// Records a failure and returns null when the source does not parse, so callers must check the
// pointer before they use it.
std::unique_ptr<SourceModule> parse(const std::string& source, const std::string& rel_path = "m.py",
                                    const std::string& module = "m") {
    // The string lives on the heap so that its address stays the same when ownership moves into
    // the SourceModule; whatever refers into the text stays valid.
    auto text = std::make_unique<const std::string>(source);
    py::ParseResult parsed = py::parse_module(*text);
    if (auto* error = std::get_if<py::SyntaxError>(&parsed)) {
        ADD_FAILURE() << "parse error: " << error->message << " at " << error->offset;
        return nullptr;
    }
    // Built before text is moved into the module, because *text can no longer be read after that.
    py::LineTable lines(*text);
    return std::unique_ptr<SourceModule>(new SourceModule{
        rel_path, rel_path, module, std::move(text), std::move(std::get<py::ParsedModule>(parsed)), lines});
}

// Compact dumps: "kind qualname @decorators", and references as "name", "name@scope" or
// "name->module" (import target), space-separated in order.
std::string dump_definitions(const ModuleSummary& summary) {
    std::string out;
    for (const Definition& d : summary.definitions) {
        if (!out.empty()) out += " | ";
        out += std::string(kind_word(d.kind)) + " " + std::string(d.qualname);
        for (const std::string& decorator : d.decorators) out += " @" + decorator;
        // A base is appended after "<", as in "class m.A <TestCase <Mixin".
        for (const std::string& base : d.bases) out += " <" + base;
    }
    return out;
}

std::string dump_references(const ModuleSummary& summary, const SymbolTable& symbols) {
    std::string out;
    for (const Reference& r : summary.references) {
        if (!out.empty()) out += ' ';
        out += symbols.text(r.name);
        // Set only for names taken by a from-import out of a known module; other mentions print
        // the bare name.
        if (r.import_module != NO_SYMBOL) {
            // The reference carries the name as the other module has it, not the local alias:
            // "stop as halt" is recorded as stop.
            EXPECT_EQ(r.import_name, r.name);
            out += "->" + std::string(symbols.text(r.import_module));
        }
        // Without a scope the mention is at module level and gets no "@" part.
        if (r.scope != NO_SYMBOL) out += "@" + std::string(symbols.text(r.scope));
    }
    return out;
}

// Both expected strings are compared whole, so an empty one demands that nothing at all was
// collected.
struct Case {
    const char* source;
    const char* definitions;
    const char* references;
};

void check(const std::vector<Case>& cases, const std::string& rel_path = "m.py", const std::string& module = "m") {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto parsed = parse(c.source, rel_path, module);
        // The failure is already recorded by parse, so the remaining rows still run.
        if (!parsed) continue;
        SymbolTable symbols;
        const ModuleSummary summary = collect_module(*parsed, symbols);
        EXPECT_EQ(dump_definitions(summary), c.definitions);
        EXPECT_EQ(dump_references(summary, symbols), c.references);
    }
}

// A qualname keeps only the module, the innermost class and the name. Enclosing functions and
// outer classes drop out: g inside A.f is "m.A.g" and still a method, h inside A.B is "m.B.h", and
// inner inside k is "m.inner".
TEST(CollectModule, DefinitionsAndQualnames) {
    // Two functions of the same name give two definitions. A decorator is listed by its last name
    // with calls stripped, so "@app.route('/')" gives route and "@f()()" gives f; "@handlers[0]"
    // gives none but still counts as a mention of handlers. Functions and classes inside loops and
    // with blocks are collected too.
    check({
        {"class A:\n    def f(self):\n        def g(): pass\n    class B:\n        def h(self): pass\n"
         "def k():\n    def inner(): pass\n    class C2: pass\n",
         "class m.A | method m.A.f | method m.A.g | class m.A.B | method m.B.h | function m.k | function m.inner | "
         "class m.C2",
         ""},
        {"async def run(): pass\ndef run(): pass\n", "function m.run | function m.run", ""},
        {"@app.route('/')\n@bp.timer_trigger(x)\n@x.y.z\n@f()()\n@handlers[0]\ndef h(): pass\n",
         "function m.h @route @timer_trigger @z @f",
         "app route bp timer_trigger x x y z f handlers"},
        {"for i in items:\n    def in_loop(): pass\nwith open(p) as fh:\n    class InWith: pass\n",
         "function m.in_loop | class m.InWith", "items open p"},
    });
}

// Base names feed the test-case rule: the last name as written, through a subscript;
// calls, starred bases and keywords give none.
TEST(CollectModule, ClassBasesByLastName) {
    // What gives no base is still mentioned: M, make_base and more appear among the references.
    // The import accounts for the first two unittest entries, the module path and its first part,
    // and the base class for the third.
    check({
        {"import unittest\nclass A(unittest.TestCase, Mixin): pass\nclass B(Generic[T], metaclass=M): pass\n"
         "class C(make_base(), *more): pass\nclass D: pass\n",
         "class m.A <TestCase <Mixin | class m.B <Generic | class m.C | class m.D",
         "unittest unittest unittest TestCase Mixin Generic T M make_base more"},
    });
}

// A fix looks for decorators before a definition only where the analysis saw some, so the
// mark must hold for any decorator expression, not only those that yield a name.
TEST(CollectModule, MarksDefinitionsThatHaveDecorators) {
    const std::pair<const char*, const char*> cases[] = {
        {"@d\ndef f(): pass\ndef g(): pass\n", "f+ g-"},
        {"@handlers[0]\ndef f(): pass\n@(lambda c: c)\nclass K: pass\n", "f+ K+"},
        {"class A:\n    @property\n    def p(self): pass\n    def q(self): pass\n", "A- p+ q-"},
        {"@d\nasync def f(): pass\nx = 1\ny: int = 2\n", "f+ x- y-"},
    };
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(source);
        auto parsed = parse(source);
        if (!parsed) continue;
        SymbolTable symbols;
        std::string marks;
        // The loop binds to a member of the returned summary, which keeps that temporary alive
        // until the loop ends.
        for (const Definition& d : collect_module(*parsed, symbols).definitions) {
            // "+" marks a decorated definition. The undecorated ones after it check that the mark
            // does not carry over to the next.
            marks += (marks.empty() ? "" : " ") + std::string(d.name) + (d.decorated ? "+" : "-");
        }
        EXPECT_EQ(marks, expected);
    }
}

// Variables are collected from the module's top level and from if, else, try and finally blocks
// there. Assignments in except handlers, loops, with blocks, match cases, functions and classes
// give none.
TEST(CollectModule, ModuleLevelVariablesAndExports) {
    // A bare annotation such as "x: int" is enough for a definition, and nested tuple targets give
    // one each, but a starred target gives none. A plain assignment to a dunder name is left out
    // while an annotated one is kept. The value is visited before the target, hence "f registry"
    // for "registry['x'] = f".
    check({
        {"a = b = 1\n", "variable m.a | variable m.b", ""},
        {"x: int\n", "variable m.x", "int"},
        {"a, (b, c) = t\nd, *rest = t\n", "variable m.a | variable m.b | variable m.c | variable m.d", "t t"},
        // Names made only of underscores are thrown away, never definitions.
        {"__version__ = '1'\n__ = 1\n___ = 2\n_ = 3\n_: int = 4\n__x = 5\n", "variable m.__x", "int"},
        {"__version__: str = '1'\n", "variable m.__version__", "str"},
        // Storing into an object uses it, at module level too.
        {"registry['x'] = f\nobj.attr = g\n", "", "f registry g obj"},
        {"first, cache[key], *rest.items = data\n", "variable m.first", "data cache key rest"},
        {"config.level: int = 3\nplain: int = 4\n", "variable m.plain", "int config int"},
        {"if TYPE_CHECKING:\n    A = 1\nelse:\n    B = 2\ntry:\n    C = 3\nexcept E:\n    D = 4\nelse:\n    F = 5\n"
         "finally:\n    G = 6\n",
         "variable m.A | variable m.B | variable m.C | variable m.F | variable m.G", "TYPE_CHECKING E"},
        {"for i in r:\n    A = 1\nwhile w:\n    B = 2\nwith c:\n    C = 3\nmatch s:\n    case 1:\n        D = 4\n"
         "def f():\n    E = 5\nclass K:\n    F = 6\n",
         "function m.f | class m.K", "r w c s"},
    });
}

TEST(CollectModule, References) {
    // Names that are only bound give no mention: walrus, loop, with, except and comprehension
    // targets, lambda parameters and pattern captures. A plain store to an attribute mentions the
    // object but not the attribute, so "self.x = 1" gives only self; an augmented assignment or a
    // del mentions both, as "obj.count += 1" does. Order follows the walk, not always the text: in
    // "x[lo:hi:st] if t else u < w" the condition t comes first.
    check({
        {"x += 1\nobj.count += 1\ndef f():\n    global n\n    n -= 1\n", "function m.f", "x obj count n@m.f"},
        {"del a.b, c\ndel (x, [y[i]])\n", "", "a b c x y i"},
        {"class A:\n    def f(self):\n        self.x = 1\n        self.y[k] = v\n        p, *q.r = s\n", "class m.A | method m.A.f",
         "self@m.A.f v@m.A.f self@m.A.f y@m.A.f k@m.A.f s@m.A.f q@m.A.f"},
        {"a.b.c\n", "", "a b c"},
        {"print('helper', f'{value!r:{width}}')\n", "", "print value width"},
        {"(y := compute())\n", "", "compute"},
        {"[e for t in src if cond]\n{k: v for k, v in d}\n", "", "e src cond k v d"},
        {"f(*args, key=val, **kw)\n", "", "f args val kw"},
        {"{a: b, **c}\n", "", "a b c"},
        {"lambda p=default: body\n", "", "default body"},
        {"x[lo:hi:st] if t else u < w\n", "", "t x lo hi st u w"},
        // Patterns look up what they name; a class pattern's keywords read attributes.
        {"match cmd:\n    case Point(x=0) if ok:\n        pass\n    case Color.RED:\n        pass\n", "",
         "cmd Point x ok Color RED"},
        {"match m:\n    case {K.A: [1, *rest], **kw} | (Box(Inner(v)) as b):\n        pass\n", "",
         "m K A Box Inner"},
        {"def f():\n    match s:\n        case [p, [q]] | None: pass\n", "function m.f", "s@m.f"},
        {"async def f():\n    await g()\n    yield h\n    yield from i\n    return j\n", "function m.f",
         "g@m.f h@m.f i@m.f j@m.f"},
        {"raise E from C\nassert t, msg\ntype Alias = Target\n", "", "E C t msg Target"},
        // Bounds, constraints and defaults of type parameters; a function's are its own.
        {"def f[T: B = D, *Ts = C, **P = [E]](): pass\n", "function m.f", "B@m.f D@m.f C@m.f E@m.f"},
        {"class K[U: (F, G) = H](I): pass\ntype X[V: J] = Y\n", "class m.K <I", "F G H I J Y"},
        {"global g\nnonlocal_ok = 1\n", "variable m.nonlocal_ok", ""},
        {"def f(a: A = d1, /, b: B = d2, *args: V, c: C = d3, **kw: K) -> R:\n    body\n",
         "function m.f", "A@m.f d1@m.f B@m.f d2@m.f C@m.f d3@m.f V@m.f K@m.f R@m.f body@m.f"},
        {"@deco(arg)\nclass K(Base, metaclass=Meta):\n    attr = value\n    def m(self, p=q): pass\n",
         "class m.K @deco <Base | method m.K.m", "deco arg Base Meta value@m.K q@m.K.m"},
        {"while w:\n    pass\nelse:\n    after\nwith a as b, c:\n    pass\n", "", "w after a c"},
        {"try:\n    pass\nexcept (E1, E2) as e:\n    handle\ntry:\n    pass\nexcept* F:\n    pass\n", "", "E1 E2 handle F"},
    });
}

TEST(CollectModule, Imports) {
    // A plain import mentions the dotted path and then its first part, so "os.path" is followed by
    // os. A star import mentions just the module. In a package's __init__.py one dot means the
    // package itself, and two dots from the top package leave no module, so y has no arrow.
    const std::vector<Case> in_package = {
        {"import os.path as p, sys\n", "", "os.path os sys sys"},
        {"from .core import run, stop as halt\n", "", "run->pkg.core stop->pkg.core"},
        {"from . import x\n", "", "x->pkg"},
        {"from .. import y\n", "", "y"},
        {"from os import *\nfrom .core import *\n", "", "os pkg.core"},
        {"def f():\n    from json import dumps\n", "function pkg.f", "dumps->json@pkg.f"},
    };
    check(in_package, "pkg/__init__.py", "pkg");
    // In an ordinary module the first dot removes the module's own name, so pkg.api looks in pkg.
    check({{"from .core import run\n", "", "run->pkg.core"}}, "pkg/api.py", "pkg.api");
    // One dot from pkg.sub.api gives pkg.sub, two give pkg, and three leave nothing, so z stands
    // without a module.
    check({{"from . import x\nfrom ..util import y\nfrom ... import z\n", "", "x->pkg.sub y->pkg.util z"}},
          "pkg/sub/api.py", "pkg.sub.api");
    // A top-level module has no package: ".sib" becomes sib, and a star import from "." has no
    // module to mention.
    check({{"from . import x\nfrom .sib import z\nfrom . import *\n", "", "x z->sib"}}, "mod.py", "mod");
}

TEST(ResolveImportModule, RemovesOnePartPerDotBeyondThePackage) {
    struct Row {
        const char* module;
        bool init;
        int level;
        const char* written;
        const char* expected;
    };
    // Level is the number of leading dots, and 0 leaves the written name as it is. For
    // pkg.sub.mod, level 2 drops mod and sub and appends util to give pkg.util; level 5 runs past
    // the top and gives an empty name. With init set the module is itself the package, so its
    // first dot removes nothing.
    const Row rows[] = {
        {"pkg.sub.mod", false, 0, "os.path", "os.path"}, {"pkg.sub.mod", false, 0, "", ""},
        {"pkg.sub.mod", false, 1, "", "pkg.sub"},        {"pkg.sub.mod", false, 2, "util", "pkg.util"},
        {"pkg.sub.mod", false, 5, "", ""},               {"pkg", true, 1, "", "pkg"},
        {"pkg", true, 1, "core", "pkg.core"},            {"mod", false, 1, "", ""},
        {"mod", false, 1, "sib", "sib"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.module) + " level " + std::to_string(r.level) + " " + r.written);
        EXPECT_EQ(resolve_import_module(r.module, r.init, r.level, r.written), r.expected);
    }
}

TEST(CollectModule, ExportsSpansAndPrivacy) {
    const std::string source =
        "__all__ = ['f', 1, \"g\", f'x']\n__all__ += ['h']\n\n@decorator\ndef _f():\n    return 1\n  # trailing\n"
        "class __Dunder__: pass\nv = 1; w = 2\n";
    auto module = parse(source);
    // An ASSERT, because the module is dereferenced next.
    ASSERT_TRUE(module);
    SymbolTable symbols;
    const ModuleSummary summary = collect_module(*module, symbols);
    // Only plain string literals count: the number 1 and the f-string are passed over, and the +=
    // adds h.
    EXPECT_EQ(summary.exports, (std::vector<std::string>{"f", "g", "h"}));
    // _f, __Dunder__, v and w; the assignments to __all__ define nothing.
    ASSERT_EQ(summary.definitions.size(), 4u);
    const Definition& f = summary.definitions[0];
    EXPECT_EQ(f.name, "_f");
    EXPECT_TRUE(f.is_private);
    EXPECT_EQ(summary.module, "m");
    EXPECT_EQ(summary.rel_path, "m.py");
    // The span starts at def, not at the decorator, and stops after the last statement, before the
    // trailing comment.
    EXPECT_EQ(source.substr(f.span_start, f.span_end - f.span_start), "def _f():\n    return 1");
    EXPECT_EQ(f.range, (Range{{4, 0}, {5, 12}}));
    EXPECT_FALSE(summary.definitions[1].is_private);  // a dunder is not private
    const Definition& v = summary.definitions[2];
    // Statements that share a line have separate spans, without the semicolon between them.
    EXPECT_EQ(source.substr(v.span_start, v.span_end - v.span_start), "v = 1");
    EXPECT_EQ(v.range, (Range{{8, 0}, {8, 5}}));
    const Definition& w = summary.definitions[3];
    EXPECT_EQ(source.substr(w.span_start, w.span_end - w.span_start), "w = 2");

    auto annotated = parse("__all__: list[str] = ('main',)\n");
    ASSERT_TRUE(annotated);
    // An annotated assignment and a tuple are read just as a plain list is.
    EXPECT_EQ(collect_module(*annotated, symbols).exports, (std::vector<std::string>{"main"}));

    // Extended at module level, as `from m import *` will read it; elsewhere, or built in
    // other ways, it adds nothing.
    auto extended = parse(
        "__all__.append('a')\n__all__.extend(('b', 2))\n__all__ -= ['c']\n__all__.insert(0, 'd')\n"
        "__all__.append(name)\nother.append('e')\ndef f():\n    __all__.append('g')\n    __all__ += ['h']\n");
    ASSERT_TRUE(extended);
    // The append gives a and the extend gives b; the 2 beside it is not a string and is dropped.
    EXPECT_EQ(collect_module(*extended, symbols).exports, (std::vector<std::string>{"a", "b"}));
}

TEST(CollectModule, KeepsNamesAsWrittenAndPositionsInCharacters) {
    // "\xef\xac\x81" is the ligature "fi"; Python reads the name as "fix".
    const std::string source = "\xef\xac\x81x = 1\ndef \xef\xac\x81nd(): pass\n\xef\xac\x81nd(o.\xef\xac\x81" "eld)\n";
    auto module = parse(source);
    ASSERT_TRUE(module);
    SymbolTable symbols;
    const ModuleSummary summary = collect_module(*module, symbols);
    ASSERT_EQ(summary.definitions.size(), 2u);
    EXPECT_EQ(summary.definitions[0].name, "\xef\xac\x81x");
    // The ligature takes three bytes but is one character, so the statement ends at 6, not at 8.
    EXPECT_EQ(summary.definitions[0].range.end, (Position{0, 6}));  // characters, not bytes
    EXPECT_EQ(summary.definitions[1].name, "\xef\xac\x81nd");
    EXPECT_EQ(summary.definitions[1].qualname, "m.\xef\xac\x81nd");
    ASSERT_EQ(summary.references.size(), 3u);
    EXPECT_EQ(symbols.text(summary.references[0].name), "\xef\xac\x81nd");
    // The symbol keeps the spelling of the source, while key() leads to the normalised name under
    // which both spellings meet.
    EXPECT_EQ(symbols.text(symbols.key(summary.references[0].name)), "find");
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // of "eld" is one.
    EXPECT_EQ(symbols.text(summary.references[2].name), "\xef\xac\x81" "eld");
}

TEST(CollectModule, WalksVeryDeepTreesWithoutRecursion) {
    std::string source = "total = ";
    // Addition groups to the left, so each "a + " adds a level to the tree. A walk that recursed
    // once per level would risk running out of stack here.
    for (int i = 0; i < 100000; ++i) source += "a + ";
    source += "last\n";
    auto module = parse(source);
    ASSERT_TRUE(module);
    SymbolTable symbols;
    const ModuleSummary summary = collect_module(*module, symbols);
    // One mention for each of the 100000 a's, plus last.
    ASSERT_EQ(summary.references.size(), 100001u);
    EXPECT_EQ(symbols.text(summary.references.front().name), "a");
    EXPECT_EQ(symbols.text(summary.references.back().name), "last");
}

// Shallow levels are walked by recursion and deep ones with an explicit stack; the order of
// the mentions must not show where one hands over to the other, inside a function too.
TEST(CollectModule, DeepAndShallowLevelsGiveOnePreorder) {
    std::string chain = "x";
    std::string expected = "x@m.f";
    // 150 calls deep (within the parser's bracket limit), each over an attribute: about 300
    // expression levels.
    for (int i = 0; i < 150; ++i) {
        // Each round wraps the previous call. After the first the source is "g(x.a0, y)" and the
        // expected order is g, x, a0, y. The numbered attributes show which level is out of place,
        // and the y after them checks that the walk comes back to each outer call.
        chain = "g(" + chain + ".a" + std::to_string(i) + ", y)";
        expected = "g@m.f " + expected + " a" + std::to_string(i) + "@m.f y@m.f";
    }
    auto module = parse("def f(p=d):\n    return " + chain + "\n");
    ASSERT_TRUE(module);
    SymbolTable symbols;
    const ModuleSummary summary = collect_module(*module, symbols);
    // The default d comes first because parameters are visited before the body.
    EXPECT_EQ(dump_references(summary, symbols), "d@m.f " + expected);
}

}  // namespace
}  // namespace vestigo

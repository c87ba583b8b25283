/*
 * Loads Python files from a temporary tree and checks both outcomes: a module with its text,
 * syntax tree, line table and names, or an error whose rendered message is compared. The success
 * path also moves the module and destroys the old object, since the tree refers to text that must
 * stay where it was. The refusal cases cover size, file type, encoding and syntax.
 */
#include "analysis/source_module.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "python/ast.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::TempTree;

TEST(LoadModule, LoadsTextTreeLinesAndNames) {
    TempTree t;
    // The literal is split after the mark because `d`, `e` and `f` are hex digits and would
    // otherwise be read as part of the `\xBF` escape.
    t.file("pkg/sub/mod.py", "\xEF\xBB\xBF" "def f():\n    return 'é'\nx = f()\n");
    auto loaded = load_module(t.root(), t.path("pkg/sub/mod.py"));
    ASSERT_TRUE(loaded.ok()) << loaded.error().render();
    std::unique_ptr<SourceModule> m = std::move(loaded).value();
    EXPECT_EQ(m->path, t.path("pkg/sub/mod.py"));
    EXPECT_EQ(m->rel_path, "pkg/sub/mod.py");
    EXPECT_EQ(m->module, "pkg.sub.mod");
    EXPECT_EQ(m->source().substr(0, 3), "\xEF\xBB\xBF");  // the mark is kept in the text

    // Moving the module keeps the tree's and the table's views into the text valid.
    const char* text_before = m->source().data();
    SourceModule moved = std::move(*m);
    // Destroying the moved-from object first means that anything still pointing into it would
    // dangle in the checks below.
    m.reset();
    EXPECT_EQ(moved.source().data(), text_before);
    const py::ast::Module& tree = moved.syntax();
    ASSERT_EQ(tree.body.size, 2u);
    ASSERT_EQ(tree.body[0]->kind, py::ast::StmtKind::FunctionDef);
    EXPECT_EQ(tree.body[0]->as<py::ast::FunctionDef>()->name, "f");
    // The byte-order mark is not a character of line 0.
    EXPECT_EQ(moved.lines.position(tree.body[0]->start), (Position{0, 0}));
    EXPECT_EQ(moved.lines.position(tree.body[1]->start), (Position{2, 0}));
}

TEST(LoadModule, RefusesWhatIsNotAPlainReadableFile) {
    TempTree t;
    // The size limit is inclusive: 5242880 bytes (5 * 1024 * 1024) load and one more is refused.
    // The link's target is a valid file, so the link itself is the reason for refusal. `nul.py`
    // passes its length of 14 because a plain C string would end at the NUL and lose the invalid
    // byte after it.
    t.file("exact.py", std::string(5242880, '#'))
        .file("over.py", std::string(5242881, '#'))
        .file("target.py", "x = 1\n")
        .link("link.py", "target.py")
        .dir("folder.py")
        .file("latin1.py", "name = 'caf\xE9'\n")
        .file("declared.py", "# -*- coding: latin-1 -*-\nname = 'caf\xE9'\n")
        .file("nul.py", std::string("x = 1\0\n'caf\xE9'\n", 14))
        .file("broken.py", "def f(:\n    pass\n");
    ASSERT_TRUE(load_module(t.root(), t.path("exact.py")).ok());

    struct Case {
        const char* file;
        std::string message;
    };
    // A missing file gets the same message as an oversized one. A latin-1 coding line does not
    // change how the bytes are read, so `declared.py` fails just like `latin1.py`.
    const Case cases[] = {
        {"over.py", "skipping unsafe or oversized file: " + t.path("over.py").native()},
        {"link.py", "skipping unsafe or oversized file: " + t.path("link.py").native()},
        {"folder.py", "skipping unsafe or oversized file: " + t.path("folder.py").native()},
        {"missing.py", "skipping unsafe or oversized file: " + t.path("missing.py").native()},
        {"latin1.py", "stream did not contain valid UTF-8"},
        {"declared.py", "stream did not contain valid UTF-8"},
        {"nul.py", "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto r = load_module(t.root(), t.path(c.file));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().render(), c.message);
    }

    auto broken = load_module(t.root(), t.path("broken.py"));
    ASSERT_FALSE(broken.ok());
    const std::string message = broken.error().render();
    const std::string prefix = "parse error in " + t.path("broken.py").native() + ": ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    // The parser's own text follows, ending with where in the file it stopped.
    const std::size_t at = message.rfind(" at byte offset ");
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_GT(at, prefix.size()) << message;
    // 16 is the length of " at byte offset ", which leaves just the digits.
    const std::string offset = message.substr(at + 16);
    // Needed because the digit check below would also pass on an empty string.
    EXPECT_FALSE(offset.empty());
    EXPECT_EQ(offset.find_first_not_of("0123456789"), std::string::npos) << message;
}

// With the file as its own root there is no folder to be relative to, so its file name serves as
// the relative path and the module name drops the extension.
TEST(LoadModule, SingleFileRootIsNamedAfterItself) {
    TempTree t;
    t.file("app.py", "def main():\n    pass\n");
    auto r = load_module(t.path("app.py"), t.path("app.py"));
    ASSERT_TRUE(r.ok()) << r.error().render();
    EXPECT_EQ(r.value()->rel_path, "app.py");
    EXPECT_EQ(r.value()->module, "app");
}

}  // namespace
}  // namespace vestigo

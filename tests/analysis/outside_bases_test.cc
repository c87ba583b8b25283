// Methods kept alive by base classes from outside the tree, read from a small library
// folder that each test writes beside the project.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_run.h"
#include "support/analysed_tree.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using testing::analyse_tree;
using testing::reported_qualnames;

using testing::TempTree;

// A library with the shapes frameworks use to call a subclass: attribute reads, names
// built from a prefix, names in strings, overrides, re-exports and star imports.
void write_library(TempTree& tree) {
    // Every test in this file shares this library, so a change here can shift the expected names
    // of all of them. View.dispatch calls get_context, which View never defines, and builds names
    // starting with handle_, so a subclass's handle_post counts as used. Form yields the prefix
    // clean_ and holds on_save only as a string constant. Visitor is reachable from the package
    // only through the star import. In stars, the package and its inner module star-import each
    // other, yet Base must still be found. The latin source has a lone 0xE9 byte, which is not
    // valid UTF-8.
    tree.file("lib/frame/__init__.py", "from .views import View, Form\nfrom .visitor import *\n")
        .file("lib/frame/views.py",
              "class View:\n"
              "    def dispatch(self):\n"
              "        handler = getattr(self, 'handle_' + self.kind)\n"
              "        return self.get_context()\n"
              "    def render(self):\n"
              "        return self.template_name\n"
              "class Form:\n"
              "    def full_clean(self):\n"
              "        for name in self.fields:\n"
              "            getattr(self, 'clean_%s' % name)()\n"
              "        hook = 'on_save'\n")
        .file("lib/frame/visitor.py",
              "__all__ = ['Visitor']\n"
              "class Visitor:\n"
              "    def visit(self, node):\n"
              "        return getattr(self, f'visit_{type(node).__name__}')(node)\n")
        // Bases that lead round in a loop, and star imports that do.
        .file("lib/loop/__init__.py", "from loop.a import A\n")
        .file("lib/loop/a.py", "from loop.b import B\nclass A(B):\n    pass\n")
        .file("lib/loop/b.py", "from loop.a import A\nclass B(A):\n    def ping(self): pass\n")
        .file("lib/stars/__init__.py", "from stars.inner import *\n")
        .file("lib/stars/inner.py", "from stars import *\nclass Base:\n    def run(self): self.on_start()\n")
        // Outside modules that cannot be used.
        .file("lib/broken/__init__.py", "class Base(:\n    pass\n")
        .file("lib/latin/__init__.py", std::string("# caf\xe9\nclass Base:\n    def on_start(self): pass\n"));
}

// Each case: the project's one module, and the qualified names reported.
struct Case {
    // Goes into the scoped trace, so a failing expectation tells which row of the table it came
    // from.
    const char* name;
    // Written as proj/app.py, which is why each expected name starts with "app.".
    const char* source;
    // May be listed in any order, since both sides are sorted before they are compared. An empty
    // list means that nothing at all may be reported.
    std::vector<std::string> dead;
};



// Two outcomes are told apart here. When the outside base is resolved, only members the library
// overrides, calls or names survive, so a public planted_ method is reported. When the base cannot
// be resolved, any public member might be called from outside and stays, while underscore names
// are still reported: with missing_package, anything and Nested stay and only app.Mine._private is
// listed. A base that is a call, a loop of bases, a syntax error and a file that is not UTF-8 all
// count as unresolved.
TEST(OutsideBases, KeepWhatTheLibraryCallsAndReportTheRest) {
    // Most sources end by instantiating their classes at module level. Without that the class
    // itself would be dead and its bases would keep nothing, as the row with Unused shows: both
    // the class and its get_context are reported there, although View calls get_context.
    const std::vector<Case> cases = {
        {"override and attribute read",
         "from frame import View\n"
         "class Page(View):\n"
         "    def render(self): pass\n"
         "    def get_context(self): pass\n"
         "    def planted_page(self): pass\n"
         "    def _private_helper(self): pass\n"
         "Page()\n",
         {"app.Page.planted_page", "app.Page._private_helper"}},
        {"name built from a prefix",
         "from frame import View, Form\n"
         "class Page(View):\n"
         "    def handle_post(self): pass\n"
         "class Signup(Form):\n"
         "    def clean_email(self): pass\n"
         "    def planted_form(self): pass\n"
         "Page(); Signup()\n",
         {"app.Signup.planted_form"}},
        {"name in a string constant",
         "from frame import Form\n"
         "class Signup(Form):\n"
         "    def on_save(self): pass\n"
         "    def on_delete(self): pass\n"
         "Signup()\n",
         {"app.Signup.on_delete"}},
        {"f-string prefix through a star import of the package",
         "import frame\n"
         "class Walker(frame.Visitor):\n"
         "    def visit_Name(self, node): pass\n"
         "    def planted_walker(self): pass\n"
         "Walker()\n",
         {"app.Walker.planted_walker"}},
        {"chain through a class of the tree",
         "import frame.views\n"
         "class Page(frame.views.View):\n"
         "    pass\n"
         "class Sub(Page):\n"
         "    def get_context(self): pass\n"
         "    def planted_sub(self): pass\n"
         "Sub()\n",
         {"app.Sub.planted_sub"}},
        {"a mixin of the tree answers for the class that combines it with an outside base",
         "from frame import View\n"
         "class ContextMixin:\n"
         "    def get_context(self): pass\n"
         "    def planted_mixin(self): pass\n"
         "class Page(ContextMixin, View):\n"
         "    pass\n"
         "class Alone(ContextMixin):\n"
         "    pass\n"
         "Page(); Alone()\n",
         {"app.ContextMixin.planted_mixin"}},
        {"a mixin used only without outside bases keeps nothing",
         "from frame import View\n"
         "class ContextMixin:\n"
         "    def get_context(self): pass\n"
         "class Alone(ContextMixin):\n"
         "    pass\n"
         "class Page(View):\n"
         "    pass\n"
         "Page(); Alone()\n",
         {"app.ContextMixin.get_context"}},
        {"a class nobody uses keeps nothing",
         "from frame import View\n"
         "class Unused(View):\n"
         "    def get_context(self): pass\n",
         {"app.Unused", "app.Unused.get_context"}},
        {"name that shadows the base it derives from",
         "from frame import View\n"
         "class View(View):\n"
         "    def get_context(self): pass\n"
         "    def planted_view(self): pass\n"
         "View()\n",
         {"app.View.planted_view"}},
        {"star imports in a loop still resolve",
         "from stars import Base\n"
         "class Job(Base):\n"
         "    def on_start(self): pass\n"
         "    def planted_job(self): pass\n"
         "Job()\n",
         {"app.Job.planted_job"}},
        {"base not found",
         "from missing_package import Thing\n"
         "class Mine(Thing):\n"
         "    def anything(self): pass\n"
         "    def _private(self): pass\n"
         "    class Nested: pass\n"
         "Mine()\n",
         {"app.Mine._private"}},
        {"base from a call",
         "def make(): return object\n"
         "class Mine(make()):\n"
         "    def anything(self): pass\n"
         "Mine()\n",
         {}},
        {"bases in a loop",
         "from loop import A\n"
         "class Mine(A):\n"
         "    def anything(self): pass\n"
         "Mine()\n",
         {}},
        {"outside module that does not parse",
         "import broken\n"
         "class Mine(broken.Base):\n"
         "    def anything(self): pass\n"
         "Mine()\n",
         {}},
        {"outside module that is not UTF-8",
         "from latin import Base\n"
         "class Mine(Base):\n"
         "    def anything(self): pass\n"
         "Mine()\n",
         {}},
        {"builtin and tree bases follow the ordinary rules",
         "class Error(ValueError):\n"
         "    def planted_error(self): pass\n"
         "class Local:\n"
         "    def ping(self): pass\n"
         "class Child(Local):\n"
         "    def planted_child(self): pass\n"
         "Error(); Child()\n",
         {"app.Local.ping", "app.Error.planted_error", "app.Child.planted_child"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row, so no app.py or other state carries over from the row before.
        TempTree tree;
        write_library(tree);
        // The project is a sibling of lib, not its parent, so the library is read for its base
        // classes but its own unused definitions do not turn up among the findings.
        tree.file("proj/app.py", c.source);
        Settings settings;
        settings.python_paths = std::vector<std::string>{tree.path("lib").string()};
        const Report report = analyse_tree(tree.path("proj"), settings);
        std::vector<std::string> dead = reported_qualnames(report);
        std::vector<std::string> expected = c.dead;
        // The rows are not written in sorted order; the last one lists app.Local.ping ahead of
        // app.Error.planted_error.
        std::sort(dead.begin(), dead.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dead, expected);
        // Holds for every row, including those whose source imports nothing from the library, such
        // as the one with a base from a call.
        EXPECT_EQ(report.base_classes_from, tree.path("lib").string());
    }
}

// One project is analysed under two settings, and its three methods tell the results apart:
// get_context is called by the library, planted_page by nobody, and _private is not public. An
// unknown base leaves only _private reported, while switching the rule off reports all three.
TEST(OutsideBases, WithoutALibraryOrWithTheRuleOffEveryBaseIsUnknownOrIgnored) {
    TempTree tree;
    write_library(tree);
    tree.file("proj/app.py",
              "from frame import View\n"
              "class Page(View):\n"
              "    def get_context(self): pass\n"
              "    def planted_page(self): pass\n"
              "    def _private(self): pass\n"
              "Page()\n");
    {
        SCOPED_TRACE("python_paths = []: the base is unknown, public members stay");
        Settings settings;
        // The library still exists on disk, but with an explicitly empty list no folder is
        // searched, so frame cannot be resolved.
        settings.python_paths = std::vector<std::string>{};
        const Report report = analyse_tree(tree.path("proj"), settings);
        EXPECT_EQ(reported_qualnames(report), (std::vector<std::string>{"app.Page._private"}));
        // An empty text stands for no folder having supplied base classes.
        EXPECT_EQ(report.base_classes_from, "");
    }
    {
        SCOPED_TRACE("EP014 ignored: no member is kept by its bases");
        Settings settings;
        // The library can be found here, so the different result comes from the ignored code
        // alone.
        settings.python_paths = std::vector<std::string>{tree.path("lib").string()};
        // Written in lower case on purpose of coverage: codes match whatever their case, so this
        // switches off EP014.
        settings.ignore = {"ep014"};
        const Report report = analyse_tree(tree.path("proj"), settings);
        std::vector<std::string> dead = reported_qualnames(report);
        std::sort(dead.begin(), dead.end());
        // Byte order puts the underscore before lower-case letters, so _private comes first after
        // sorting.
        EXPECT_EQ(dead, (std::vector<std::string>{"app.Page._private", "app.Page.get_context", "app.Page.planted_page"}));
    }
}

// The base has to be followed through two renames: PageBase in core is Base in core.base, which is
// View in frame.views. Seeing planted_page reported proves that the whole chain was resolved,
// because a break anywhere would make the base unknown and keep that public method.
TEST(OutsideBases, ReexportInTheTreeLeadsToTheLibrary) {
    // The project's own package re-exports the library's class under another name.
    TempTree tree;
    write_library(tree);
    tree.file("proj/core/__init__.py", "from .base import Base as PageBase\n")
        .file("proj/core/base.py", "from frame.views import View as Base\n")
        .file("proj/app.py",
              "from core import PageBase\n"
              "class Page(PageBase):\n"
              "    def get_context(self): pass\n"
              "    def planted_page(self): pass\n"
              "Page()\n");
    Settings settings;
    // A relative entry is taken from the analysed project folder, so from proj it leads to the lib
    // folder beside it.
    settings.python_paths = std::vector<std::string>{"../lib"};
    const Report report = analyse_tree(tree.path("proj"), settings);
    EXPECT_EQ(reported_qualnames(report), (std::vector<std::string>{"app.Page.planted_page"}));
    // The report repeats the folder as the settings spell it, not as the resolved path.
    EXPECT_EQ(report.base_classes_from, "../lib");
}

}  // namespace
}  // namespace vestigo

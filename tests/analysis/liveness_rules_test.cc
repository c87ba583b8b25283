// Liveness learnt from what the analysed project says about itself, run end to end on
// small trees: each case lists its files and the qualified names it must report, so a
// rule's cases and its near misses sit side by side.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_run.h"
#include "analysis/template_names.h"
#include "support/python_environment.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// One small project and everything the analysis must report for it. The list is complete: a name
// missing from the report fails the case, and so does one too many, so each definition left out of
// dead is also a claim that it is alive.
struct Case {
    const char* what;
    Files files;
    // The order is that of the report, by path and then by line, not the order in which files
    // lists its entries. In the case of a path in dead code, m.py is written first but
    // lib/tasks.py sorts before it, so lib.tasks.job comes ahead of m.never_called.
    Names dead;  // qualified names, in report order
};

// Writes the files into a tree of their own, analyses that tree and returns the qualified names of
// the findings. Each call has a fresh tree, so no case can be kept alive by another case's files.
Names dead_names(const Files& files, const Settings& settings = {}) {
    testing::TempTree tree;
    for (const auto& [path, text] : files) tree.file(path, text);
    // The same outside code on every machine: unittest only, every other base unknown.
    testing::write_environment(tree, testing::unittest_stand_in());
    AnalysisOptions options;
    options.root = tree.root();
    options.settings = settings;
    Result<Report> result = run_analysis(options);
    // An empty list is also the right answer for many cases, so a failed analysis has to be
    // recorded here; returning the empty list alone would let those cases pass. ADD_FAILURE is
    // used because the fatal gtest macros return void and cannot stand in a function with a
    // result.
    if (!result.ok()) {
        ADD_FAILURE() << result.error().render();
        return {};
    }
    // The names are copied in the order of the findings and left unsorted, so the callers that
    // compare directly check the report's order as well as its content.
    Names names;
    for (const Finding& finding : result.value().findings) names.push_back(finding.qualname);
    return names;
}

// Runs each case under the same settings. The check is an EXPECT, so one failing case does not
// hide the results of those after it.
void run_cases(const std::vector<Case>& cases, const Settings& settings = {}) {
    for (const Case& c : cases) {
        // The trace lasts until the end of this iteration, so it labels a mismatch below and also
        // a failure added inside dead_names, which otherwise would not say which case it belongs
        // to.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dead_names(c.files, settings), c.dead);
    }
}

// Nothing in these trees calls most of the decorated functions, so whether they are reported
// depends on the decorator alone. Being kept spreads to what the function uses: router.get keeps
// index, and index keeps helper. The reverse holds as well: slow is dead behind a pure wrapper,
// and slow_helper, called only from slow, is reported with it.
TEST(RegisteringDecorators, KeepWhatTheyRegister) {
    // For a decorator defined in the tree its body decides. Storing the function in a dict,
    // appending it to a list or appending it from a factory's inner function counts as
    // registering, while returning it unchanged or returning an inner function that calls it does
    // not. The wrappers themselves are in use as decorators, so timed, retrying and same are
    // absent from the expected names.
    run_cases({
        {"an outside decorator that is not a known wrapper registers",
         {{"app.py",
           "from fastapi import APIRouter\n"
           "router = APIRouter()\n"
           "@router.get('/')\n"
           "def index():\n"
           "    return helper()\n"
           "def helper():\n"
           "    return 1\n"}},
         {}},
        {"a known pure outside decorator registers nothing",
         {{"app.py",
           "import functools\n"
           "@functools.lru_cache(maxsize=None)\n"
           "def cached():\n"
           "    return 1\n"
           "@staticmethod\n"
           "def plain():\n"
           "    return 2\n"
           "import pytest\n"
           "@pytest.mark.slow\n"
           "def marked():\n"
           "    return 3\n"
           "from tenacity import retry\n"
           "@retry(stop=3)\n"
           "def retried():\n"
           "    return 4\n"}},
         {"app.cached", "app.plain", "app.marked", "app.retried"}},
        {"a decorator of the tree that stores the function registers",
         {{"registry.py",
           "HANDLERS = {}\n"
           "def handler(fn):\n"
           "    HANDLERS[fn.__name__] = fn\n"
           "    return fn\n"
           "def dispatch(name):\n"
           "    return HANDLERS[name]()\n"
           "dispatch('x')\n"},
          {"handlers.py",
           "from registry import handler\n"
           "@handler\n"
           "def on_start():\n"
           "    return 1\n"}},
         {}},
        {"a factory whose inner function appends registers when called",
         {{"plugins.py",
           "PLUGINS = []\n"
           "def plugin(name):\n"
           "    def decorate(fn):\n"
           "        PLUGINS.append((name, fn))\n"
           "        return fn\n"
           "    return decorate\n"
           "@plugin('a')\n"
           "def first():\n"
           "    return 1\n"
           "print(PLUGINS)\n"}},
         {}},
        {"a method of a registry class registers",
         {{"reg.py",
           "class Registry:\n"
           "    def __init__(self):\n"
           "        self.items = []\n"
           "    def register(self, fn):\n"
           "        self.items.append(fn)\n"
           "        return fn\n"
           "registry = Registry()\n"
           "@registry.register\n"
           "def task():\n"
           "    return 1\n"
           "print(registry.items)\n"}},
         {}},
        {"near miss: a pure wrapper of the tree registers nothing, bare or as a factory",
         {{"wrap.py",
           "import functools\n"
           "def timed(fn):\n"
           "    @functools.wraps(fn)\n"
           "    def inner(*args, **kwargs):\n"
           "        return fn(*args, **kwargs)\n"
           "    return inner\n"
           "def retrying(times):\n"
           "    def decorate(fn):\n"
           "        @functools.wraps(fn)\n"
           "        def inner(*args):\n"
           "            for _ in range(times):\n"
           "                fn(*args)\n"
           "        return inner\n"
           "    return decorate\n"
           "def same(fn):\n"
           "    return fn\n"
           "@timed\n"
           "def slow():\n"
           "    return slow_helper()\n"
           "def slow_helper():\n"
           "    return 1\n"
           "@retrying(3)\n"
           "def flaky():\n"
           "    return 2\n"
           "@same\n"
           "def unchanged():\n"
           "    return 3\n"}},
         {"wrap.slow", "wrap.slow_helper", "wrap.flaky", "wrap.unchanged"}},
        {"single dispatch registrations are kept",
         {{"disp.py",
           "import functools\n"
           "@functools.singledispatch\n"
           "def show(x):\n"
           "    return str(x)\n"
           "@show.register\n"
           "def _(x: int):\n"
           "    return 'int'\n"
           "@show.register(float)\n"
           "def show_float(x):\n"
           "    return 'float'\n"
           "show(1)\n"}},
         {}},
        {"a registered method keeps its class",
         {{"views.py",
           "class Api:\n"
           "    @expose('/x')\n"
           "    def handle(self):\n"
           "        return 1\n"}},
         {}},
    });
}

// The same file is analysed twice and only the ignore list differs, so the change in the result
// can come from nothing but the rule. The code is in lower case here and in upper case in the
// template test below, and both spellings must take effect.
TEST(RegisteringDecorators, SwitchedOffByIgnore) {
    Settings settings;
    settings.ignore = {"ep013"};
    const Files files{{"app.py", "@cli.command()\ndef index():\n    return 1\n"}};
    // cli is never defined or imported in the file, and its decorator still counts as one from
    // outside that registers.
    EXPECT_EQ(dead_names(files), (Names{}));
    EXPECT_EQ(dead_names(files, settings), (Names{"app.index"}));
}

// How much a string keeps depends on what it names. A module path keeps every module-level
// definition of that module, a definition path in either the colon or the dotted form keeps one
// definition, and a literal given to getattr, hasattr, attrgetter or methodcaller keeps the
// attribute of that name. The string must itself be in live code: 'lib.tasks' inside never_called
// keeps nothing.
TEST(NamesInStrings, KeepWhatTheyNameExactly) {
    // Computed lookups keep by prefix where there is one. 'visit_' + x, f'do_{cmd}' and
    // 'handle_%s' % event yield visit_, do_ and handle_, so help_quit is still reported beside
    // do_quit. With no prefix, a lookup on self reaches the class and its subclasses, but one on
    // some other object reaches nothing. Strings in a class body look only at that class and its
    // bases: 'name' in QuestionAdmin finds no member there and does not save Elsewhere.name.
    run_cases({
        {"a dotted module path loads the module: every module-level definition is alive",
         {{"loader.py", "import importlib\nimportlib.import_module('plugins.email')\n"},
          {"plugins/__init__.py", ""},
          {"plugins/email.py", "def send():\n    return 1\nclass Mailer:\n    pass\nTIMEOUT = 3\n"}},
         {}},
        {"near miss: a string that is not a module path of the tree keeps nothing",
         {{"loader.py", "import importlib\nimportlib.import_module('plugins.sms')\nNAME = 'send'\n"},
          {"plugins/__init__.py", ""},
          {"plugins/email.py", "def send():\n    return 1\n"}},
         {"loader.NAME", "plugins.email.send"}},
        {"a definition path keeps that definition only",
         {{"settings.py", "HANDLER = 'app.views:index'\nOTHER = 'app.views.Page.render'\nprint(HANDLER, OTHER)\n"},
          {"app/__init__.py", ""},
          {"app/views.py",
           "def index():\n    return 1\ndef about():\n    return 2\nclass Page:\n    def render(self):\n"
           "        return 3\n    def unused(self):\n        return 4\n"}},
         {"app.views.about", "app.views.Page.unused"}},
        {"a path in dead code keeps nothing",
         {{"m.py", "def never_called():\n    return 'lib.tasks'\n"}, {"lib/__init__.py", ""},
          {"lib/tasks.py", "def job():\n    return 1\n"}},
         {"lib.tasks.job", "m.never_called"}},
        {"getattr and its kin name attributes by literal",
         {{"m.py",
           "import operator\n"
           "class Box:\n"
           "    def opened(self): return 1\n"
           "    def closed(self): return 2\n"
           "    def sealed(self): return 3\n"
           "    def shaken(self): return 4\n"
           "    def unused(self): return 5\n"
           "b = Box()\n"
           "getattr(b, 'opened')()\n"
           "hasattr(b, 'closed')\n"
           "operator.attrgetter('sealed')(b)\n"
           "operator.methodcaller('shaken')(b)\n"}},
         {"m.Box.unused"}},
        {"a prefix lookup keeps every method with the prefix",
         {{"visit.py",
           "class Visitor:\n"
           "    def visit(self, node):\n"
           "        return getattr(self, 'visit_' + type(node).__name__)(node)\n"
           "    def visit_Name(self, node): return 1\n"
           "    def visit_Call(self, node): return 2\n"
           "    def generic(self, node): return 3\n"
           "class Shell:\n"
           "    def run(self, cmd):\n"
           "        return getattr(self, f'do_{cmd}')()\n"
           "    def do_quit(self): return 4\n"
           "    def help_quit(self): return 5\n"
           "class Events:\n"
           "    def fire(self, event):\n"
           "        return getattr(self, 'handle_%s' % event)()\n"
           "    def handle_start(self): return 6\n"
           "Visitor().visit(1)\nShell().run('quit')\nEvents().fire('start')\n"}},
         {"visit.Visitor.generic", "visit.Shell.help_quit"}},
        {"near miss: a prefix lookup whose prefix is empty on another object keeps nothing",
         {{"m.py",
           "class Thing:\n"
           "    def alpha(self): return 1\n"
           "def call(obj, name):\n"
           "    return getattr(obj, '' + name)()\n"
           "call(Thing(), 'alpha')\n"}},
         {"m.Thing.alpha"}},
        {"a computed lookup on self keeps the class's and its subclasses' methods",
         {{"check.py",
           "class Checker:\n"
           "    def check(self, node):\n"
           "        return getattr(self, node.__class__.__name__.upper())(node)\n"
           "    def NAME(self, node): return 1\n"
           "class MoreChecks(Checker):\n"
           "    def CALL(self, node): return 2\n"
           "class Unrelated:\n"
           "    def CONST(self, node): return 3\n"
           "Checker().check(1)\nMoreChecks()\nUnrelated()\n"}},
         {"check.Unrelated.CONST"}},
        {"globals() with a computed name keeps the module's definitions",
         {{"cmds.py",
           "def cmd_a(): return 1\n"
           "def cmd_b(): return 2\n"
           "def run(name):\n"
           "    return globals()[name]()\n"
           "run('cmd_a')\n"},
          {"other.py", "def cmd_c(): return 3\n"}},
         {"other.cmd_c"}},
        {"a string in a class names its own members and its bases' members",
         {{"admin.py",
           "class Base:\n"
           "    def was_published_recently(self): return 1\n"
           "    def never_named(self): return 2\n"
           "class QuestionAdmin(Base):\n"
           "    list_display = ('name', 'was_published_recently', 'get_is_old')\n"
           "    def get_is_old(self): return 3\n"
           "class Elsewhere:\n"
           "    def name(self): return 4\n"
           "QuestionAdmin()\nElsewhere()\n"}},
         {"admin.Base.never_named", "admin.Elsewhere.name"}},
        {"a string in a nested class names that class's members, not the outer class's",
         {{"forms.py",
           "class Outer:\n"
           "    class Inner:\n"
           "        fields = ('shown',)\n"
           "        def shown(self): return 1\n"
           "        def hidden(self): return 2\n"
           "    def shown(self): return 3\n"
           "Outer()\nOuter.Inner()\n"}},
         {"forms.Inner.hidden", "forms.Outer.shown"}},
        {"a computed lookup on self keeps the methods of the class and its subclasses, once per method",
         {{"run.py",
           "class Base:\n"
           "    def dispatch(self, kind):\n"
           "        getattr(self, kind.lower())()\n"
           "        return getattr(self, kind.upper())()\n"
           "    def base_handler(self): return 1\n"
           "class Child(Base):\n"
           "    def child_handler(self): return 2\n"
           "class Unrelated:\n"
           "    def unrelated_handler(self): return 3\n"
           "Child().dispatch('x')\nUnrelated()\n"}},
         {"run.Unrelated.unrelated_handler"}},
    });
}

// Entry points name modules as they are installed, while findings use the path in the tree. With
// the src layout, pkg.cli_main:main must therefore match src/pkg/cli_main.py, whose leftovers are
// reported as src.pkg.cli_main.unused.
TEST(PackagingEntryPoints, KeepWhatTheMetadataNames) {
    // The forms differ in reach. 'pkg.gui:run [gui]' carries an extra that is not part of the
    // name, 'pkg.plugins:Plugin.hook' keeps one method and leaves Plugin.other dead, and
    // 'pkg.more' has no colon, so it keeps the whole module and with it anything.
    run_cases({
        {"pyproject scripts, gui scripts, entry points and Poetry, src layout",
         {{"pyproject.toml",
           "[project]\nname = 'pkg'\n"
           "[project.scripts]\npkg = 'pkg.cli_main:main'\n"
           "[project.gui-scripts]\npkg-gui = 'pkg.gui:run [gui]'\n"
           "[project.entry-points.'pkg.plugins']\nfirst = 'pkg.plugins:Plugin.hook'\n"
           "[tool.poetry.scripts]\ntool = 'pkg.tools:tool'\n"
           "[tool.poetry.plugins.'pkg.more']\nmore = 'pkg.more'\n"},
          {"src/pkg/__init__.py", ""},
          {"src/pkg/cli_main.py", "def main():\n    return helper()\ndef helper():\n    return 1\ndef unused():\n    return 2\n"},
          {"src/pkg/gui.py", "def run():\n    return 1\n"},
          {"src/pkg/plugins.py", "class Plugin:\n    def hook(self):\n        return 1\n    def other(self):\n        return 2\n"},
          {"src/pkg/tools.py", "def tool():\n    return 1\n"},
          {"src/pkg/more.py", "def anything():\n    return 1\n"}},
         {"src.pkg.cli_main.unused", "src.pkg.plugins.Plugin.other"}},
        {"setup.cfg and setup.py",
         {{"setup.cfg", "[metadata]\nname = app\n\n[options.entry_points]\nconsole_scripts =\n    app = app.main:run\n"},
          {"setup.py",
           "from setuptools import setup\n"
           "setup(name='app', entry_points={'console_scripts': ['app2 = app.second:start']})\n"},
          {"app/__init__.py", ""},
          {"app/main.py", "def run():\n    return 1\ndef unused():\n    return 2\n"},
          {"app/second.py", "def start():\n    return 1\n"}},
         {"app.main.unused"}},
    });
}

TEST(TestNaming, KeepWhatTheRunnerCollects) {
    // Configured function names work as prefixes or patterns: 'verify' keeps verify_two and
    // 'should_' keeps should_work. They add to the usual test prefix and do not replace it, since
    // test_three and test_y are not among the expected names either.
    run_cases({
        {"unittest runs test* methods of test cases, pytest test* functions of test files",
         {{"tests/test_parse.py",
           "import unittest\n"
           "class ParserChecks(unittest.TestCase):\n"
           "    def testParse(self):\n        return 1\n"
           "    def helper(self):\n        return 2\n"
           "def testing_flow():\n    return 3\n"
           "class TestThing:\n"
           "    def test_a(self):\n        return 4\n"
           "    def testB(self):\n        return 5\n"
           "    def util(self):\n        return 6\n"},
          {"lib.py", "def testing():\n    return 7\n_ = 1\n__ = 2\n"}},
         {"lib.testing", "tests.test_parse.ParserChecks.helper", "tests.test_parse.TestThing.util"}},
        {"python_files, python_classes and python_functions from the project's configuration",
         {{"pyproject.toml",
           "[tool.pytest.ini_options]\npython_files = ['check_*.py']\npython_classes = ['Check']\n"
           "python_functions = ['check_*', 'verify']\n"},
          {"check_things.py",
           "def check_one():\n    return 1\ndef verify_two():\n    return 2\ndef test_three():\n    return 3\n"
           "def other():\n    return 4\n"
           "class CheckStuff:\n    def verify(self):\n        return 5\n    def plain(self):\n        return 6\n"}},
         {"check_things.other", "check_things.CheckStuff.plain"}},
        {"pytest.ini and tox.ini",
         {{"tox.ini", "[tox]\nenvlist = py3\n[pytest]\npython_functions = should_\n"},
          {"test_x.py", "def should_work():\n    return 1\ndef test_y():\n    return 2\ndef other():\n    return 3\n"}},
         {"test_x.other"}},
    });
}

// The rules above keep code alive from what the project says; they must not make the tool
// blind. Files that use every rule get definitions planted in them that nothing reaches:
// a function, a class, a variable and a method of a class already there. Every one must be
// reported.
TEST(PlantedDefinitions, AreAllReportedInFilesThatUseEveryRule) {
    // Each definition here has to be held by some rule or call, or the unplanted run would report
    // it. The script entry keeps main, which reaches run; the do_ prefix keeps do_list, and the
    // strings in aliases keep start. @handler registers on_order, whose import_module string keeps
    // plugin_hook. The router decorator keeps home, which calls Page.render itself because timed
    // is a pure wrapper and would not keep it. check_stock relies on the configured 'check'
    // prefix.
    const Files originals{
        {"pyproject.toml",
         "[project]\nname = 'shop'\n[project.scripts]\nshop = 'shop.cli_entry:main'\n"
         "[tool.pytest.ini_options]\npython_functions = ['test', 'check']\n"},
        {"shop/__init__.py", ""},
        {"shop/cli_entry.py",
         "import importlib\n"
         "from shop.registry import handler, HANDLERS\n"
         "class Command:\n"
         "    aliases = ('run', 'start')\n"
         "    def run(self, name):\n"
         "        return getattr(self, 'do_' + name)()\n"
         "    def do_list(self):\n"
         "        return HANDLERS\n"
         "    def start(self):\n"
         "        return self.run('list')\n"
         "@handler\n"
         "def on_order():\n"
         "    return importlib.import_module('shop.plugins')\n"
         "def main():\n"
         "    return Command().run('list')\n"},
        {"shop/registry.py",
         "import functools\n"
         "HANDLERS = {}\n"
         "def handler(fn):\n"
         "    HANDLERS[fn.__name__] = fn\n"
         "    return fn\n"
         "def timed(fn):\n"
         "    @functools.wraps(fn)\n"
         "    def inner(*args):\n"
         "        return fn(*args)\n"
         "    return inner\n"},
        {"shop/plugins.py", "def plugin_hook():\n    return 1\n"},
        {"shop/views.py",
         "from shop.registry import timed\n"
         "class Page:\n"
         "    @timed\n"
         "    def render(self):\n"
         "        return 0\n"
         "# Every method of a class that looks itself up by a computed name is kept.\n"
         "class Views:\n"
         "    def dispatch(self, kind):\n"
         "        return getattr(self, kind.lower())()\n"
         "    def index(self):\n"
         "        return 1\n"
         "@router.get('/')\n"
         "def home():\n"
         "    return Views().dispatch('INDEX') + Page().render()\n"},
        {"tests/test_shop.py",
         "import unittest\n"
         "class ShopCase(unittest.TestCase):\n"
         "    def testOrder(self):\n"
         "        return 1\n"
         "def check_stock():\n"
         "    return 2\n"},
    };
    // Each planted name appears nowhere else; a method goes into the first class of the
    // file, the other definitions at its end.
    Files planted;
    // Filled in the same loop that plants the definitions, so the two cannot drift apart. Five
    // files get three definitions each and three of them also get a method, which makes 18 names.
    Names expected;
    // Advances only for files that receive definitions, so shop/__init__.py gets 0 and
    // tests/test_shop.py gets 4. The number keeps the planted names distinct across files; with a
    // shared name, a use or a match in one file could bear on another.
    int n = 0;
    for (const auto& [path, text] : originals) {
        // A module loaded by its dotted name (shop.plugins) keeps every module-level
        // definition: nothing planted there could be dead.
        if (!path.ends_with(".py") || path == "shop/plugins.py") {
            // Copied unchanged rather than left out, because the other files depend on them:
            // pyproject.toml holds the entry point and the pytest names, and on_order imports
            // shop.plugins.
            planted.emplace_back(path, text);
            continue;
        }
        // The module name as the report spells it: the path without its three characters of ".py"
        // and with dots for slashes, so shop/cli_entry.py becomes shop.cli_entry. A package's
        // __init__.py goes by the package name alone, and only the one for shop is handled here.
        const std::string module = path.substr(0, path.size() - 3) == "shop/__init__"
                                       ? "shop"
                                       : [&] {
                                             std::string m = path.substr(0, path.size() - 3);
                                             for (char& c : m) c = c == '/' ? '.' : c;
                                             return m;
                                         }();
        std::string out = text;
        const std::string id = std::to_string(n++);
        // The leading newline limits the match to a class statement at the start of a line, so the
        // word class in the comment in shop/views.py is passed over. The first class of that file
        // must stay Page: Views looks itself up by a computed name, which keeps all its methods,
        // and a method planted there would never be reported.
        const std::size_t cls = out.find("\nclass ");
        std::string method_qualname;
        if (cls != std::string::npos) {
            // cls is the newline before the class line, so the search starts one past it to find
            // the newline that ends the header.
            const std::size_t header_end = out.find('\n', cls + 1);
            // Seven is the length of "\nclass ", counting the newline and the trailing space.
            const std::size_t name_start = cls + 7;
            // The name ends at whichever comes first, which covers both "class Page:" and "class
            // ShopCase(unittest.TestCase):".
            const std::size_t name_end = out.find_first_of("(:", name_start);
            method_qualname = module + "." + out.substr(name_start, name_end - name_start) + ".planted_method_" + id;
            // The method becomes the first statement of the body, with the four-space indent the
            // original classes use; another indent would break the Python file. For shop/views.py
            // the result is shop.views.Page.planted_method_3.
            out.insert(header_end + 1, "    def planted_method_" + id + "(self):\n        return 0\n");
        }
        // Starting at column zero closes whatever function or class the file ended with, so all
        // three are module-level definitions. This also works for shop/__init__.py, whose text is
        // empty.
        out += "\n\ndef planted_function_" + id + "():\n    return 0\n\n\nclass PlantedClass" + id +
               ":\n    pass\n\n\nplanted_variable_" + id + " = 0\n";
        // shop/__init__.py and shop/registry.py have no class, so no method was planted there and
        // none may be expected.
        if (!method_qualname.empty()) expected.push_back(method_qualname);
        expected.push_back(module + ".planted_function_" + id);
        expected.push_back(module + ".PlantedClass" + id);
        expected.push_back(module + ".planted_variable_" + id);
        planted.emplace_back(path, out);
    }
    // Unplanted, the files report nothing: every rule is at work in them.
    EXPECT_EQ(dead_names(originals), (Names{}));
    Names found = dead_names(planted);
    // Sorting both sides makes the check independent of the order in which originals lists its
    // files. Duplicates are not removed, so a definition reported twice still fails.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    // Equality guards both directions: a missing name means a rule keeps more than it should, and
    // an extra one means the planting cut off something that was alive.
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace vestigo

namespace vestigo {
namespace {

// The reader picks out identifiers and does not parse the template language, so tag words such as
// if, and and endif come back with the rest. Quoted text is skipped, which is why none_here and
// blog:detail are absent. In 3rd_item the leading digit rules out the whole word, not just the
// digit. An unclosed tag is read to the end of the text, and a lone "{" must not be taken for a
// tag.
TEST(TemplateNames, IdentifiersInsideTagsOnly) {
    const struct {
        const char* text;
        // In order of appearance with repeats kept: pk is listed twice for pk=obj.pk, once as the
        // argument and once as the attribute.
        Names names;
    } cases[] = {
        {"<p>{{ task.get_progress }}</p>", {"task", "get_progress"}},
        {"{% if user.is_editor and not post.locked %}x{% endif %}",
         {"if", "user", "is_editor", "and", "not", "post", "locked", "endif"}},
        {"${post.summary(limit=3)}", {"post", "summary", "limit"}},
        {"{{ value|default:'none_here' }} {% url 'blog:detail' pk=obj.pk %}",
         {"value", "default", "url", "pk", "obj", "pk"}},
        {"plain markup with words and $dollars {single braces}", {}},
        {"{{ unclosed.tag_at_end", {"unclosed", "tag_at_end"}},
        {"{{ 3rd_item }}{{x2}}", {"x2"}},
        {"{", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Declared inside the loop because the names come back through this argument, so each case
        // starts from an empty list.
        Names names;
        identifiers_in_template(c.text, names);
        EXPECT_EQ(names, c.names);
    }
}

// Three things must hold before a template keeps a method: the project imports a template engine,
// the file lies in a templates or jinja2 folder that is not skipped, and the name stands inside a
// tag. Each near miss takes one of them away and expects get_progress to be reported again.
TEST(TemplateNames, KeepWhatTemplatesUseInProjectsThatRenderThem) {
    // Task() at module level keeps the class alive, so only its two methods are in question.
    // never_shown is in no template and is expected in every case, which shows that reading
    // templates does not keep the class's methods wholesale.
    const std::string models =
        "class Task:\n"
        "    def get_progress(self): return 1\n"
        "    def never_shown(self): return 2\n"
        "Task()\n";
    run_cases({
        {"a method a template calls is alive; one no template names is not",
         {{"app/__init__.py", "import flask\n"},
          {"app/models.py", models},
          {"app/templates/base.html", "<p>{{ task.get_progress() }}</p>\n"}},
         {"app.models.Task.never_shown"}},
        {"templates in nested folders and Django's jinja2 folder count",
         {{"site/settings.py", "import django\n"},
          {"site/models.py", models},
          {"site/jinja2/parts/row.jinja2", "{% for t in tasks %}{{ t.get_progress }}{% endfor %}\n"}},
         {"site.models.Task.never_shown"}},
        {"near miss: without a template engine in use, templates are not read",
         {{"app/models.py", models}, {"app/templates/base.html", "{{ task.get_progress }}\n"}},
         {"app.models.Task.get_progress", "app.models.Task.never_shown"}},
        {"near miss: a name in a template's markup, outside tags, names nothing",
         {{"app/__init__.py", "import flask\n"},
          {"app/models.py", models},
          {"app/templates/base.html", "<p>get_progress</p>\n"}},
         {"app.models.Task.get_progress", "app.models.Task.never_shown"}},
        {"near miss: a template-like file outside a templates folder, or in a skipped one, is not read",
         {{"app/__init__.py", "import flask\n"},
          {"app/models.py", models},
          {"app/static/base.html", "{{ task.get_progress }}\n"},
          {"node_modules/templates/x.html", "{{ task.get_progress }}\n"}},
         {"app.models.Task.get_progress", "app.models.Task.never_shown"}},
    });
    // Flask is imported and the template names get_progress inside a tag, so the method would be
    // kept if the rule were on. Its return to the expected names shows that no other rule was
    // keeping it.
    Settings ignored;
    ignored.ignore = {"EP036"};
    run_cases({{"the rule switched off keeps nothing",
                {{"app/__init__.py", "import flask\n"},
                 {"app/models.py", models},
                 {"app/templates/base.html", "{{ task.get_progress }}\n"}},
                {"app.models.Task.get_progress", "app.models.Task.never_shown"}}},
              ignored);
}

}  // namespace
}  // namespace vestigo

// Drives the built executable as a user would: streams, exit statuses and exact texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_tree.h"

namespace vestigo {
namespace {

using Args = std::vector<std::string>;

// The whole output of the rules command, compared byte for byte. A rule added, renamed or reworded
// in the program needs the same change here. Names are padded to 26 columns: "dunder-names" has 12
// characters and 14 spaces after it, so the descriptions line up. Adjacent literals are joined by
// the compiler, so a line of output ends where \n stands, not where a literal ends.
const char* const EXPECTED_RULES =
    "Vestigo rules (see docs/rules.md)\n"
    "\n"
    "Entry-point exemptions (keep definitions live):\n"
    "\n"
    "  EP001  dunder-names              Dunder names like `__init__` / `__str__` are protocol hooks.\n"
    "  EP002  test-discovery            Pytest/unittest discovery names: `test_*`, `Test*`, `pytest_*`.\n"
    "  EP003  dunder-all-exports        Names listed in module `__all__` are part of the public API.\n"
    "  EP004  azure-functions-v2        Azure Functions Python v2 host entry points (`@app.route`, "
    "`@app.timer_trigger`, `@app.activity_trigger`, `@bp.*`, any `*_trigger`, \xE2\x80\xA6).\n"
    "  EP005  alembic-migrations        Alembic revision hooks: `upgrade`/`downgrade` and metadata under "
    "migration paths.\n"
    "  EP006  pydantic-hooks            Pydantic v1/v2 hooks: validators, serializers, computed fields, "
    "schema methods.\n"
    "  EP007  sqlalchemy-hooks          SQLAlchemy TypeDecorator/TypeEngine hooks, ORM `@validates` / "
    "hybrids, `@compiles`, events.\n"
    "  EP010  user-entry-names          Names / globs listed in config `entry_names`.\n"
    "  EP011  user-entry-decorators     Decorator attribute names listed in config `entry_decorators`.\n"
    "  EP012  user-entry-rules          Custom path-scoped name rules from `[[tool.vestigo.entry_rules]]`.\n"
    "  EP013  registering-decorators    Decorators that may register what they decorate (`@router.get`, "
    "`@admin.register`, a decorator of the tree that stores its argument).\n"
    "  EP014  outside-base-classes      Public methods and nested classes that a base class from outside the tree "
    "may call: named in its module (`get_queryset`, `visit_` + name), or any, when the base cannot be read.\n"
    "  EP020  django-commands           Django management commands: `Command` in `*/management/commands/*.py`.\n"
    "  EP021  django-migrations         Django migrations: `Migration` in `*/migrations/*.py`.\n"
    "  EP022  django-templatetags       Django template tag libraries: `register` in `*/templatetags/*.py`.\n"
    "  EP023  django-app-configs        Django application configs: `AppConfig` subclasses in `apps.py`.\n"
    "  EP024  django-default-config     Django's `default_app_config` in a package `__init__.py`.\n"
    "  EP025  django-settings           Django settings modules: every definition of `settings.py` and `settings/*.py`.\n"
    "  EP026  django-urls               Django URL modules: `urlpatterns`, `app_name` and `handler404`-style views in `urls.py`.\n"
    "  EP027  wsgi-asgi-apps            WSGI/ASGI applications: `application` and `app` in `wsgi.py` / `asgi.py`.\n"
    "  EP028  pytest-conftest           pytest's `collect_ignore`, `collect_ignore_glob` and `pytest_plugins` in `conftest.py`.\n"
    "  EP029  sphinx-conf               Sphinx configuration: every definition of `docs/conf.py`, `setup(app)` included.\n"
    "  EP030  gunicorn-config           gunicorn settings and server hooks: every definition of `gunicorn.conf.py`.\n"
    "  EP031  celery-config             Celery worker and beat settings: every definition of `celeryconfig.py`.\n"
    "  EP032  celery-app                Celery applications: `app` and `celery` in `celery.py`, found by `celery -A`.\n"
    "  EP033  asv-benchmarks            airspeed velocity benchmarks: `time_*`, `mem_*`, `peakmem_*`, `track_*`, `setup` and the rest in `benchmarks/`.\n"
    "  EP034  alembic-env               Alembic's `env.py`: `run_migrations_offline`/`_online`, `target_metadata`, `config`.\n"
    "  EP035  test-data                 Files below a test folder that are neither test modules nor imported are test data.\n"
    "  EP036  template-names            Names used inside the tags of templates (`{{ task.get_progress }}`) below `templates/` or `jinja2/` folders, in projects that use a template engine.\n"
    "\n"
    "Dead-code findings (reported diagnostics):\n"
    "\n"
    "  DC001  unused-function           Function is never referenced in the analysis root.\n"
    "  DC002  unused-class              Class is never referenced in the analysis root.\n"
    "  DC003  unused-method             Method is never referenced in the analysis root.\n"
    "  DC004  unused-variable           Module-level variable is never referenced in the analysis root.\n"
    "\n"
    "Configure: ignore = [\"EP005\"], entry_names = [\"main\"], entry_decorators = [\"task\"]\n"
    "Custom path rules: [[tool.vestigo.entry_rules]]  (docs/rules.md)\n";

TEST(VestigoBinary, RulesPrintsTheCatalogueExactly) {
    ProcessResult r = run_vestigo({"rules"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, EXPECTED_RULES);
}

TEST(VestigoBinary, UsageErrorsGoToStandardErrorWithStatusTwo) {
    // In order: no command, an unknown command, an unknown option, a format in the wrong letter
    // case, a confidence just above and just below the range 0 to 255, a second folder, an option
    // without its value, and an option the command does not take.
    const Args cases[] = {
        {},
        {"frob"},
        {"--bogus"},
        {"find", "--format", "JSON"},
        {"find", "--min-confidence", "256"},
        {"find", "--min-confidence", "-1"},
        {"find", "one", "two"},
        {"fix", "--ids"},
        {"rules", "--format", "text"},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessResult r = run_vestigo(args);
        EXPECT_EQ(r.exit_code, 2);
        // Standard output must stay empty, so that a script reading it never takes usage text for
        // a report.
        EXPECT_EQ(r.out, "");
        // The search is for the usage line alone, because the explanation around it may differ
        // from case to case.
        EXPECT_NE(r.err.find("Usage: vestigo"), std::string::npos) << r.err;
    }
}

TEST(VestigoBinary, HelpAndVersionGoToStandardOutputWithStatusZero) {
    // Help that was asked for is a success, unlike the usage errors above, so it goes to the other
    // stream with the other status. Both the long and the short spellings are tried, before and
    // after a command name.
    const Args cases[] = {{"--help"}, {"-V"}, {"find", "--help"}, {"rules", "-h"}, {"fix", "--help"}};
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessResult r = run_vestigo(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.empty());
    }
    // The version text is pinned exactly, so this line has to change together with the program's
    // version.
    EXPECT_EQ(run_vestigo({"--version"}).out, "vestigo 0.1.2\n");
}

TEST(VestigoBinary, FixRefusesWithoutConsentBeforeReadingAnything) {
    // Neither the folder nor the configuration file exists: any attempt to read them would
    // fail with a different message.
    ProcessResult r = run_vestigo({"fix", "no/such/folder", "--config", "no/such.toml", "--ids", "a"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: refusing to modify files without --yes (or pass --dry-run)\n");
}

TEST(VestigoBinary, SettingsErrorIsOneErrorLineWithStatusOne) {
    vestigo::testing::TempTree tree;
    // keep_public is given a string, which the settings reader refuses. The Python file is valid,
    // so the settings are the one thing that can stop the run.
    tree.file("vestigo.toml", "keep_public = \"yes\"\n").file("a.py", "def f():\n    pass\n");
    // The first three cases meet the bad vestigo.toml in the analysed folder, with text output,
    // JSON output and a dry run. The last one passes --yes and so gets beyond the consent check,
    // then fails on a configuration file that does not exist.
    const Args cases[] = {
        {"find", tree.root().string()},
        {"find", tree.root().string(), "--format", "json"},
        {"fix", tree.root().string(), "--dry-run"},
        {"fix", "--yes", "--config", tree.path("missing.toml").string(), tree.root().string()},
    };
    for (const Args& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ProcessResult r = run_vestigo(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
        // The first newline being the last character means there is exactly one line. For an empty
        // text both sides would be the largest size_t and compare equal, so it is the starts_with
        // check above that catches a silent failure.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // The user must be able to tell which key is wrong, so the message has to name it.
    EXPECT_NE(run_vestigo({"find", tree.root().string()}).err.find("keep_public"), std::string::npos);
}

TEST(VestigoBinary, TextReportNotesTheConventionsInUseOnce) {
    vestigo::testing::TempTree tree;
    // The imports in app.py and the file names settings.py and conftest.py are what this tree
    // offers for detecting conventions. The three found share a single note.
    tree.file("app.py", "import django\nimport pytest\n")
        .file("site/settings.py", "DEBUG = True\n")
        .file("conftest.py", "collect_ignore = []\n");
    ProcessResult text = run_vestigo({"find", tree.root().string()});
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(text.err, "note: conventions in use: django, wsgi/asgi, pytest\n");
    // DEBUG is never referenced, yet it must not be reported: the definitions of a settings.py in
    // a Django project count as entry points (EP025).
    EXPECT_EQ(text.out.find("DEBUG"), std::string::npos) << text.out;
    // The note belongs to the text report. The machine-readable formats leave standard error
    // empty.
    for (const char* format : {"json", "sarif"}) {
        ProcessResult r = run_vestigo({"find", tree.root().string(), "--format", format});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "") << format;
    }
    // A tree that shows no known convention gets no note at all, rather than an empty list.
    vestigo::testing::TempTree plain;
    plain.file("a.py", "def f():\n    pass\n");
    EXPECT_EQ(run_vestigo({"find", plain.root().string()}).err, "");
}

TEST(VestigoBinary, FailedWriteToStandardOutputIsAnError) {
    // One command and one option, so that both ways of producing output are checked for write
    // errors.
    const std::string cases[] = {"rules", "--help"};
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        // On Linux each write to /dev/full fails with "No space left on device". The first
        // argument after the script becomes $0, so the program's path needs no quoting inside the
        // script text. exec replaces the shell with the program, which makes the exit code the
        // program's own. Output may sit in a buffer until it is flushed, so a failure at that late
        // point has to be noticed too.
        ProcessResult r = run_process({"sh", "-c", "exec \"$0\" " + args + " >/dev/full", VESTIGO_BINARY});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "error: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace vestigo

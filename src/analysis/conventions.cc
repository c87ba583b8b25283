/*
 * Holds the table of framework conventions and answers, for one convention at a time, whether a
 * module or distribution name switches it on, whether a file path falls under it and whether a
 * definition in such a file is kept alive. These are three separate tests and none of them checks
 * the others, so a definition counts as kept only when all three agree. Path patterns are compiled
 * on first use into a cache that runs parallel to the table, and nothing else here keeps state
 * between calls. Test data is judged apart from the table, by the path and the test file patterns
 * alone.
 */
#include "analysis/conventions.h"

#include <array>
#include <functional>
#include <optional>

#include "match/path_glob.h"
#include "match/wildcard.h"

namespace vestigo {
namespace {

using namespace std::string_view_literals;

// The entries of this list and of the switching lists below are compared byte for byte in
// convention_uses, so they must be written as normalise_distribution yields them: an entry with a
// capital or a hyphen would match no normalised name.
constexpr std::array DJANGO{"django"sv};
// What serves a WSGI or ASGI application: the frameworks that make one and the servers
// that load one by a path written in a deployment file.
constexpr std::array WEB_SERVING{
    "django"sv,  "flask"sv,     "fastapi"sv,   "starlette"sv, "quart"sv,   "falcon"sv,  "pyramid"sv,
    "bottle"sv,  "litestar"sv,  "sanic"sv,     "gunicorn"sv,  "uvicorn"sv, "hypercorn"sv, "daphne"sv,
    "waitress"sv, "werkzeug"sv, "granian"sv,
};
constexpr std::array PYTEST{"pytest"sv};
constexpr std::array SPHINX{"sphinx"sv};
constexpr std::array GUNICORN{"gunicorn"sv};
constexpr std::array CELERY{"celery"sv};
constexpr std::array ASV{"asv"sv};
constexpr std::array ALEMBIC{"alembic"sv};

// Keeps every definition of a covered file. An empty list would do the opposite, since
// convention_accepts then has no pattern to match.
constexpr std::array EVERY_NAME{"*"sv};

constexpr std::array COMMAND_PATHS{"**/management/commands/*.py"sv};
constexpr std::array COMMAND_NAMES{"Command"sv};
constexpr std::array MIGRATION_PATHS{"**/migrations/*.py"sv};
constexpr std::array MIGRATION_NAMES{"Migration"sv};
constexpr std::array TEMPLATETAG_PATHS{"**/templatetags/*.py"sv};
constexpr std::array TEMPLATETAG_NAMES{"register"sv};
constexpr std::array APPS_PATHS{"**/apps.py"sv};
// Compared by plain equality with the base names the caller passes, so a class is accepted only
// when `AppConfig` itself is among them; no inheritance chain is followed here.
constexpr std::array APPS_BASES{"AppConfig"sv};
constexpr std::array PACKAGE_INIT_PATHS{"**/__init__.py"sv};
constexpr std::array DEFAULT_APP_CONFIG_NAMES{"default_app_config"sv};
// Paired with `*` in EP025, so a pattern added here keeps alive every definition in the files it
// brings in.
constexpr std::array SETTINGS_PATHS{
    "**/settings.py"sv, "**/settings/*.py"sv, "**/settings_*.py"sv, "**/*_settings.py"sv,
};
constexpr std::array URLS_PATHS{"**/urls.py"sv};
constexpr std::array URLS_NAMES{
    "urlpatterns"sv, "app_name"sv, "handler400"sv, "handler403"sv, "handler404"sv, "handler500"sv,
};
constexpr std::array SERVER_PATHS{"**/wsgi.py"sv, "**/asgi.py"sv};
constexpr std::array SERVER_NAMES{"application"sv, "app"sv};
constexpr std::array CONFTEST_PATHS{"**/conftest.py"sv};
constexpr std::array CONFTEST_NAMES{"collect_ignore"sv, "collect_ignore_glob"sv, "pytest_plugins"sv};
// sphinx-quickstart writes conf.py into docs/ or doc/, or into their source/ folder when
// the build and source folders are apart.
constexpr std::array SPHINX_PATHS{
    "**/docs/conf.py"sv, "**/doc/conf.py"sv, "**/docs/source/conf.py"sv, "**/doc/source/conf.py"sv,
    "**/docs/src/conf.py"sv, "**/documentation/conf.py"sv,
};
constexpr std::array GUNICORN_PATHS{"**/gunicorn.conf.py"sv, "**/gunicorn_conf.py"sv, "**/gunicorn_config.py"sv};
constexpr std::array CELERY_CONFIG_PATHS{"**/celeryconfig.py"sv, "**/celery_config.py"sv, "**/celeryconf.py"sv};
// `celery -A proj worker` (and `beat`) loads proj.celery and takes its `app` or `celery`.
constexpr std::array CELERY_APP_PATHS{"**/celery.py"sv, "**/celery_app.py"sv};
constexpr std::array CELERY_APP_NAMES{"app"sv, "celery"sv};
constexpr std::array ASV_PATHS{"**/benchmarks/*.py"sv, "**/benchmarks/**/*.py"sv};
// `timeraw_*` needs its own entry because `time_*` wants the underscore right after "time".
// Entries without a star match the whole name only: `setup` does not take in `setup_class`.
constexpr std::array ASV_NAMES{
    "time_*"sv, "timeraw_*"sv, "mem_*"sv,     "peakmem_*"sv,  "track_*"sv,
    "setup"sv,  "teardown"sv,  "setup_cache"sv, "params"sv,  "param_names"sv,
};
constexpr std::array ALEMBIC_ENV_PATHS{"**/alembic/env.py"sv, "**/migrations/env.py"sv, "**/env.py"sv};
constexpr std::array ALEMBIC_ENV_NAMES{
    "run_migrations_offline"sv, "run_migrations_online"sv, "target_metadata"sv, "config"sv,
};

// Each entry views the arrays above, which therefore need static storage. The order is what
// conventions() hands out, and an entry's position is also its index in compiled_paths(). A `{}`
// for names or bases means that this way of matching accepts nothing.
constexpr std::array CONVENTIONS{
    Convention{{"EP020", "django-commands", "Django management commands: `Command` in `*/management/commands/*.py`."},
               "django", DJANGO, COMMAND_PATHS, COMMAND_NAMES, {}},
    Convention{{"EP021", "django-migrations", "Django migrations: `Migration` in `*/migrations/*.py`."},
               "django", DJANGO, MIGRATION_PATHS, MIGRATION_NAMES, {}},
    Convention{{"EP022", "django-templatetags", "Django template tag libraries: `register` in `*/templatetags/*.py`."},
               "django", DJANGO, TEMPLATETAG_PATHS, TEMPLATETAG_NAMES, {}},
    Convention{{"EP023", "django-app-configs", "Django application configs: `AppConfig` subclasses in `apps.py`."},
               "django", DJANGO, APPS_PATHS, {}, APPS_BASES},
    Convention{{"EP024", "django-default-config", "Django's `default_app_config` in a package `__init__.py`."},
               "django", DJANGO, PACKAGE_INIT_PATHS, DEFAULT_APP_CONFIG_NAMES, {}},
    Convention{{"EP025", "django-settings", "Django settings modules: every definition of `settings.py` and `settings/*.py`."},
               "django", DJANGO, SETTINGS_PATHS, EVERY_NAME, {}},
    Convention{{"EP026", "django-urls", "Django URL modules: `urlpatterns`, `app_name` and `handler404`-style views in `urls.py`."},
               "django", DJANGO, URLS_PATHS, URLS_NAMES, {}},
    Convention{{"EP027", "wsgi-asgi-apps", "WSGI/ASGI applications: `application` and `app` in `wsgi.py` / `asgi.py`."},
               "wsgi/asgi", WEB_SERVING, SERVER_PATHS, SERVER_NAMES, {}},
    Convention{{"EP028", "pytest-conftest", "pytest's `collect_ignore`, `collect_ignore_glob` and `pytest_plugins` in `conftest.py`."},
               "pytest", PYTEST, CONFTEST_PATHS, CONFTEST_NAMES, {}},
    Convention{{"EP029", "sphinx-conf", "Sphinx configuration: every definition of `docs/conf.py`, `setup(app)` included."},
               "sphinx", SPHINX, SPHINX_PATHS, EVERY_NAME, {}},
    Convention{{"EP030", "gunicorn-config", "gunicorn settings and server hooks: every definition of `gunicorn.conf.py`."},
               "gunicorn", GUNICORN, GUNICORN_PATHS, EVERY_NAME, {}},
    Convention{{"EP031", "celery-config", "Celery worker and beat settings: every definition of `celeryconfig.py`."},
               "celery", CELERY, CELERY_CONFIG_PATHS, EVERY_NAME, {}},
    Convention{{"EP032", "celery-app", "Celery applications: `app` and `celery` in `celery.py`, found by `celery -A`."},
               "celery", CELERY, CELERY_APP_PATHS, CELERY_APP_NAMES, {}},
    Convention{{"EP033", "asv-benchmarks", "airspeed velocity benchmarks: `time_*`, `mem_*`, `peakmem_*`, `track_*`, `setup` and the rest in `benchmarks/`."},
               "asv", ASV, ASV_PATHS, ASV_NAMES, {}},
    Convention{{"EP034", "alembic-env", "Alembic's `env.py`: `run_migrations_offline`/`_online`, `target_metadata`, `config`."},
               "alembic", ALEMBIC, ALEMBIC_ENV_PATHS, ALEMBIC_ENV_NAMES, {}},
};

constexpr RuleInfo TEST_DATA{"EP035", "test-data",
                             "Files below a test folder that are neither test modules nor imported are test data."};

// Each convention's paths, compiled once.
const std::vector<std::vector<PathGlob>>& compiled_paths() {
    // Built by the first call and shared by later ones; the language makes this initialisation
    // happen once even when threads race to it.
    static const std::vector<std::vector<PathGlob>> compiled = [] {
        std::vector<std::vector<PathGlob>> out;
        for (const Convention& convention : CONVENTIONS) {
            // The slot is added before any pattern is compiled, so a convention whose patterns all
            // fail still has an empty list and the later indexes stay in step with CONVENTIONS.
            std::vector<PathGlob>& globs = out.emplace_back();
            for (std::string_view pattern : convention.paths) {
                // A pattern that does not compile is dropped and matches no file.
                if (std::optional<PathGlob> glob = PathGlob::compile(pattern)) globs.push_back(std::move(*glob));
            }
        }
        return out;
    }();
    return compiled;
}

// Compares one whole folder name, case included: "mytests" and "Tests" are not test folders.
bool is_test_folder(std::string_view component) {
    return component == "tests" || component == "test" || component == "testing";
}

}  // namespace

// The span views the static table itself. Passing its elements on by reference, not as copies, is
// what lets convention_covers_path use the compiled patterns.
std::span<const Convention> conventions() { return CONVENTIONS; }

const RuleInfo& test_data_rule() { return TEST_DATA; }

// Changes ASCII letters only and maps each separator by itself, so "Foo-Bar.baz" becomes
// "foo_bar_baz" while "a--b" keeps two underscores.
std::string normalise_distribution(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '-' || c == '.') c = '_';
    }
    return out;
}

bool convention_uses(const Convention& convention, std::string_view name) {
    for (std::string_view use : convention.uses) {
        if (use == name) return true;
    }
    return false;
}

bool convention_covers_path(const Convention& convention, std::string_view rel_path) {
    // The argument may lie outside the table, and the built-in `<=` gives no specified result for
    // unrelated pointers; std::less_equal guarantees a total order.
    const std::less_equal<const Convention*> not_after;
    if (not_after(CONVENTIONS.data(), &convention) && not_after(&convention, &CONVENTIONS.back())) {
        // The subtraction is valid only because the check above has placed the reference inside
        // the table.
        const auto index = static_cast<std::size_t>(&convention - CONVENTIONS.data());
        for (const PathGlob& glob : compiled_paths()[index]) {
            if (glob.matches(rel_path)) return true;
        }
        return false;
    }
    // A convention made elsewhere (by a test) is matched without the cache.
    for (std::string_view pattern : convention.paths) {
        if (std::optional<PathGlob> glob = PathGlob::compile(pattern); glob && glob->matches(rel_path)) return true;
    }
    return false;
}

// Names are tried first and apply to definitions of any kind; bases count only for classes. The
// path is not looked at, so the caller must have asked convention_covers_path already.
bool convention_accepts(const Convention& convention, std::string_view name, bool is_class,
                        std::span<const std::string_view> bases) {
    for (std::string_view pattern : convention.names) {
        if (pattern == name || wildcard_match(pattern, name)) return true;
    }
    if (!is_class) return false;
    for (std::string_view base : bases) {
        for (std::string_view wanted : convention.bases) {
            if (base == wanted) return true;
        }
    }
    return false;
}

// Rules out by file name first, then looks for a test folder among the parents.
// "tests/data/sample.py" gives the file "sample.py" and the folders "tests/data", whose first
// component settles it as true; "tests/test_a.py" is refused by its name, and "src/sample.py" has
// no test folder.
bool test_data_path(std::string_view rel_path, const std::vector<std::string>& test_file_patterns) {
    const std::size_t slash = rel_path.find_last_of("/\\");
    // A file at the root has no folder above it, so it cannot be test data.
    if (slash == std::string_view::npos) return false;
    const std::string_view file = rel_path.substr(slash + 1);
    if (!file.ends_with(".py")) return false;
    // unittest's default pattern is `test*.py`, which covers pytest's `test_*.py`.
    if (file.starts_with("test") || file.ends_with("_test.py") || file == "conftest.py" || file == "__init__.py") {
        return false;
    }
    // The patterns see the bare file name, so one that spells out a folder cannot match here.
    for (const std::string& pattern : test_file_patterns) {
        if (wildcard_match(pattern, file)) return false;
    }
    std::string_view folders = rel_path.substr(0, slash);
    while (!folders.empty()) {
        // On the last component `cut` is npos, and substr then takes all that remains, so that
        // component is tested before the loop ends.
        const std::size_t cut = folders.find_first_of("/\\");
        if (is_test_folder(folders.substr(0, cut))) return true;
        if (cut == std::string_view::npos) break;
        // Drops the separator too. A leading or doubled one only yields an empty component, which
        // matches no test folder.
        folders.remove_prefix(cut + 1);
    }
    return false;
}

}  // namespace vestigo

#pragma once
// Framework conventions: definitions a framework finds by where they live and what they are
// called, with nothing in the project naming them (Django's management commands, Sphinx's
// conf.py, pytest's conftest.py variables). Each convention is an entry-point rule of its
// own, in one table of data, and applies only when the tree uses its framework: some module
// imports it, or the project's dependencies name it. One that does not apply keeps nothing
// alive, so a file that happens to be called apps.py is judged like any other.
//
// Test data is judged here too: a .py file below a test folder that no test runner collects
// and no analysed module imports is input that tests read as text, not code to fix.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/rule_catalogue.h"

namespace vestigo {

/// One convention. A definition is kept alive when its file matches one of `paths` and its
/// bare name matches one of `names` (`*` is the only wildcard), or it is a class with a
/// base whose last name is one of `bases`.
struct Convention {
    RuleInfo info;
    /// The framework's name as the `find` note shows it ("django").
    std::string_view framework;
    /// Top-level module names and distribution names (lower case, "-" and "." read as "_")
    /// of which one switches the convention on.
    std::span<const std::string_view> uses;
    std::span<const std::string_view> paths;
    std::span<const std::string_view> names;
    std::span<const std::string_view> bases;
};

/// The conventions in catalogue order (EP020 upwards).
std::span<const Convention> conventions();

/// The catalogue entry of the test-data rule, which follows the conventions.
const RuleInfo& test_data_rule();

/// Whether `name` (a top-level module name or a normalised distribution name) is one that
/// switches `convention` on.
bool convention_uses(const Convention& convention, std::string_view name);

/// A distribution name as conventions compare it: lower case, with "-" and "." as "_".
std::string normalise_distribution(std::string_view name);

/// Whether the file `rel_path` ("/"-separated) is one the convention looks at.
bool convention_covers_path(const Convention& convention, std::string_view rel_path);

/// Whether the convention keeps alive a definition named `name` in a file it covers, of
/// a class kind when `is_class`, with the last names of its bases `bases`.
bool convention_accepts(const Convention& convention, std::string_view name, bool is_class,
                        std::span<const std::string_view> bases);

/// Whether a file is test data by its path alone: it sits below a folder named `tests`,
/// `test` or `testing`, and is not a test module (`test*.py` as unittest finds them, which
/// covers pytest's `test_*.py`, `*_test.py`, `conftest.py`, `__init__.py`, or a name
/// matching one of `test_file_patterns`, the test runner's own patterns). Whether some
/// module imports it, or defines tests, is for the caller to ask.
bool test_data_path(std::string_view rel_path, const std::vector<std::string>& test_file_patterns);

}  // namespace vestigo

#pragma once
// Names that templates use. Django, Jinja and Mako templates call methods and read
// attributes of the objects handed to them (`{{ task.get_progress }}`, `{% if
// user.is_editor %}`, `${post.summary()}`), and the project's Python code never names
// those methods itself. The identifiers inside a template's tags count as references made
// from module level, so what a template uses stays alive, as what any live code uses.
//
// Templates are the files below a folder named `templates` (or `jinja2`, the folder of
// Django's Jinja backend) whose extension is one a template engine is used with; they are
// read only when the project uses a template engine.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/rule_catalogue.h"

namespace vestigo {

/// The catalogue entry of the rule, which follows the conventions and the test-data rule.
const RuleInfo& template_names_rule();

/// The top-level module names and distribution names (normalised as conventions compare
/// them) that say the project renders templates.
std::span<const std::string_view> template_engines();

/// Appends to `names` each identifier written inside the tags of `text`: `{{ ... }}`,
/// `{% ... %}` and Mako's `${ ... }`. Text outside tags is markup and names nothing.
void identifiers_in_template(std::string_view text, std::vector<std::string>& names);

/// The names of the folders that hold templates (`templates`, `jinja2`), which the walk of
/// Python files lists on its way.
std::span<const std::string_view> template_folder_names();

/// The distinct identifiers of every template in the folders `folders` (relative to `root`,
/// as the walk of Python files found them) and below them (sorted), skipping the folders
/// that walk skips and hidden ones, links, and files that are not regular.
std::vector<std::string> names_in_templates(const std::filesystem::path& root, const std::vector<std::string>& folders);

}  // namespace vestigo

// Tests as pytest collects them, by the project's python_files, python_classes and
// python_functions (or pytest's defaults): in a matching file, module-level functions with
// a matching name, classes with a matching name, and their methods with a matching name.

#include "analysis/liveness.h"

namespace vestigo {
namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view name) {
    for (const std::string& pattern : patterns) {
        if (pytest_name_matches(pattern, name)) return true;
    }
    return false;
}

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::uint32_t> Workspace::collected_tests() const {
    std::vector<std::uint32_t> collected;
    const TestNaming& naming = test_naming_;
    bool test_file = false;
    // The test class open around the definitions being walked, if any.
    std::uint32_t open_class = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        const StoredDefinition& definition = definitions_[i];
        if (i == 0 || definition.rel_path != definitions_[i - 1].rel_path) {
            test_file = any_matches(naming.python_files, base_name(symbols_.text(definition.rel_path)));
            in_class = false;
        }
        if (!test_file) continue;
        if (in_class && definition.span_start >= definitions_[open_class].span_end) in_class = false;
        const std::string_view name = symbols_.text(definition.name);
        const std::string_view module = symbols_.text(definition.module);
        const bool top = symbols_.text(definition.qualname).size() == module.size() + name.size() + 1;
        const auto index = static_cast<std::uint32_t>(i);
        if (definition.kind == DefinitionKind::Class && top && !in_class) {
            if (any_matches(naming.python_classes, name)) {
                collected.push_back(index);
                open_class = index;
                in_class = true;
            }
        } else if (definition.kind == DefinitionKind::Function && top && !in_class) {
            if (any_matches(naming.python_functions, name)) collected.push_back(index);
        } else if (definition.kind == DefinitionKind::Method && in_class) {
            if (any_matches(naming.python_functions, name)) collected.push_back(index);
        }
    }
    return collected;
}

}  // namespace vestigo

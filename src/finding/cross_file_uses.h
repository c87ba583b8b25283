#pragma once
// What each file of a tree takes from the others by name: the imports `from M import N`
// and every name a file mentions. A fix reads it to tell whether an import that its cuts
// left unused in one file is still needed by another file that imports the name from
// there, or, for a package's __init__.py, that reaches it as an attribute of the package.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vestigo {

class CrossFileUses {
public:
    /// Adds one file, in any order: its path relative to the root, its module name, the
    /// (module, name) pairs of its resolved `from M import N` statements, and the distinct
    /// names it mentions.
    void add_file(std::string rel_path, std::string module, const std::vector<std::pair<std::string, std::string>>& imports,
                  const std::vector<std::string>& names);

    /// Whether a file other than `rel_path` imports `name` from `rel_path`'s module.
    bool imported_elsewhere(std::string_view rel_path, std::string_view name) const;

    /// Whether a file other than `rel_path` mentions `name` at all.
    bool named_elsewhere(std::string_view rel_path, std::string_view name) const;

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    // Up to two files per key: enough to tell whether one other than a given file exists.
    using FirstTwo = std::array<std::uint32_t, 2>;
    static void note(std::unordered_map<std::string, FirstTwo>& map, std::string key, std::uint32_t file);
    bool other_than(const std::unordered_map<std::string, FirstTwo>& map, const std::string& key,
                    std::string_view rel_path) const;

    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::string> module_of_path_;
    std::unordered_map<std::string, FirstTwo> importers_;  // "module\0name" -> files
    std::unordered_map<std::string, FirstTwo> namers_;     // name -> files
};

}  // namespace vestigo

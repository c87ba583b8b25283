/*
 * Numbers files in the order they are added, with paths_ turning a number back into its path, and
 * records imports and mentioned names under string keys. Each key holds at most two distinct file
 * numbers, so a query looks up one entry and compares paths rather than going through all files.
 */
#include "finding/cross_file_uses.h"

namespace vestigo {
namespace {

std::string import_key(std::string_view module, std::string_view name) {
    std::string key(module);
    // Without the zero byte, ("ab", "c") and ("a", "bc") would share one key.
    key += '\0';
    key += name;
    return key;
}

}  // namespace

void CrossFileUses::note(std::unordered_map<std::string, FirstTwo>& map, std::string key, std::uint32_t file) {
    auto [it, fresh] = map.try_emplace(std::move(key), FirstTwo{file, NONE});
    if (fresh) return;
    FirstTwo& files = it->second;
    // Noting files 4, 4, 7 and 9 under one key leaves {4, 7}: the repeat and the third file change
    // nothing.
    if (files[0] != file && files[1] == NONE) files[1] = file;
}

bool CrossFileUses::other_than(const std::unordered_map<std::string, FirstTwo>& map, const std::string& key,
                               std::string_view rel_path) const {
    auto it = map.find(key);
    if (it == map.end()) return false;
    for (std::uint32_t file : it->second) {
        if (file != NONE && paths_[file] != rel_path) return true;
    }
    return false;
}

void CrossFileUses::add_file(std::string rel_path, std::string module,
                             const std::vector<std::pair<std::string, std::string>>& imports,
                             const std::vector<std::string>& names) {
    const auto file = static_cast<std::uint32_t>(paths_.size());
    for (const auto& [from, name] : imports) note(importers_, import_key(from, name), file);
    for (const std::string& name : names) note(namers_, name, file);
    // Copies rel_path as the key, so it must run before the path is moved into paths_.
    module_of_path_[rel_path] = std::move(module);
    paths_.push_back(std::move(rel_path));
}

bool CrossFileUses::imported_elsewhere(std::string_view rel_path, std::string_view name) const {
    auto module = module_of_path_.find(std::string(rel_path));
    if (module == module_of_path_.end()) return false;
    return other_than(importers_, import_key(module->second, name), rel_path);
}

bool CrossFileUses::named_elsewhere(std::string_view rel_path, std::string_view name) const {
    return other_than(namers_, std::string(name), rel_path);
}

}  // namespace vestigo

#pragma once
// Every word that looks like a Python name in some texts, with the first text that holds
// it: what the definitions that stay in the source may use.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "finding/finding.h"

namespace vestigo {

class UnparsedNames {
public:
    /// Adds the words of one file's bytes, under the path shown for it.
    void add_text(std::string_view bytes, const std::string& shown_path);

    /// The shown path of the first file that holds `name` as a whole word, or null.
    const std::string* file_naming(std::string_view name) const;

private:
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::size_t> first_file_;  // word -> index into paths_
};

}  // namespace vestigo

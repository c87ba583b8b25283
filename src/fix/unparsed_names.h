#pragma once
// Files that failed to load or parse contribute no references to the analysis, so a
// definition used only from such a file is reported dead. Reporting it is honest; cutting
// it would break the file that uses it. Before fixing, every word that looks like a Python
// name in those files is gathered, and a selected definition whose name is among them is
// kept.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "finding/finding.h"

namespace vestigo {

class UnparsedNames {
public:
    /// Reads the `files` (as discovery found them below `root`, in that order) as raw bytes,
    /// whatever their encoding. A file that cannot be read contributes nothing.
    static UnparsedNames read(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files);

    /// Adds the words of one file's bytes, under the path shown for it.
    void add_text(std::string_view bytes, const std::string& shown_path);

    /// The shown path of the first file that holds `name` as a whole word, or null.
    const std::string* file_naming(std::string_view name) const;

private:
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::size_t> first_file_;  // word -> index into paths_
};

/// Takes out of `findings` every fixable finding whose name a file of `names` holds, and
/// returns one message for each, in the order of `findings`:
/// "{path}:{name}: kept, named in {file} which failed to parse".
std::vector<std::string> keep_names_of_unparsed_files(std::vector<Finding>& findings, const UnparsedNames& names);

}  // namespace vestigo

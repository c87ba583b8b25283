#pragma once
// Code the analysis did not see still runs: a file that failed to parse, and the Python
// files that discovery left out (below build/, venv/ and the other skipped folders, links,
// files over the size limit, files past the file limit). A definition that only such a
// file uses is reported dead; cutting it would break that file. Before fixing, those files
// are searched for the selected names as whole words, and a named definition is kept.
//
// A file that cannot be read at all, or a folder that could not be listed, may use any
// name: then only a name longer than every such file is proven unused by them, and the
// rest is kept with one message naming what could not be read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "finding/finding.h"

namespace vestigo {

/// A file to search: its path below the folder the finding paths are relative to, and
/// what the message says of it after "which" ("failed to parse").
struct UnseenSource {
    std::string rel;
    std::string why;
};

/// What could not be read: a file (with its size when known) or a folder.
struct UnreadableSource {
    std::string rel;
    std::string reason;
    std::optional<std::uint64_t> bytes;  // unknown for folders and files without metadata
};

/// The names found in the sources: for each distinct name of interest, the index of the
/// first source that holds it as a whole word, and what could not be read.
class UnseenNames {
public:
    /// Searches `sources` (below `base`, reached one folder at a time; a linked file is read
    /// through its link, nothing is written) for the `names`, on `threads` workers (0: one
    /// per logical processor).
    static UnseenNames search(const std::filesystem::path& base, const std::vector<UnseenSource>& sources,
                              const std::vector<std::string>& names, unsigned threads = 0);

    /// The source that first holds `name`, or null.
    const UnseenSource* source_naming(const std::string& name) const;

    /// Whether a source that could not be read may hold `name`.
    bool unreadable_may_hold(std::string_view name) const;

    const std::vector<UnreadableSource>& unreadable() const { return unreadable_; }
    void add_unreadable(UnreadableSource source) { unreadable_.push_back(std::move(source)); }

private:
    std::vector<UnseenSource> sources_;
    std::map<std::string, std::size_t, std::less<>> first_source_;
    std::vector<UnreadableSource> unreadable_;
};

/// Takes out of `findings` every fixable finding whose name a source holds or an
/// unreadable one may hold. Returns one message per finding named by a source, in the
/// order of `findings` ("{path}:{name}: kept, named in {file} which {why}"), then, when
/// unreadable sources kept any, one line naming them. The kept findings go to `kept` when
/// given: they stay in the source, and so must what they use.
std::vector<std::string> keep_names_of_unseen_files(std::vector<Finding>& findings, const UnseenNames& names,
                                                    std::vector<Finding>* kept = nullptr);

}  // namespace vestigo

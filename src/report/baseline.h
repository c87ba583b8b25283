#pragma once
// A baseline: the findings a project already knew of when it adopted the tool, so that a
// run can report (and a CI job fail on) only the new ones. An entry is a file's path, a
// definition kind and a qualified name with a count; no id or position takes part, so
// that edits elsewhere in a file do not make known findings look new.
//
// The file is one JSON document in the report layout:
//   {"findings": [{"count": 1, "kind": "function", "path": "pkg/a.py",
//                  "qualname": "pkg.a.helper"}, ...], "version": 1}

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "finding/finding.h"

namespace vestigo {

class Baseline {
public:
    /// Adds `count` known findings of one definition.
    void add(std::string_view path, DefinitionKind kind, std::string_view qualname, std::uint64_t count = 1);
    /// How many known findings it lists, duplicates counted.
    std::uint64_t size() const { return total_; }

    /// Removes from `findings` every finding the baseline lists, at most `count` of each
    /// entry, earliest first, keeping the order of the rest. Returns how many it removed
    /// and how many listed findings matched nothing. The removed findings go to `hidden`
    /// when it is given.
    BaselineSummary apply(std::vector<Finding>& findings, std::vector<Finding>* hidden = nullptr) const;

    /// The document that lists these entries, sorted by path, kind and qualified name.
    std::string to_text() const;

private:
    std::unordered_map<std::string, std::uint64_t> counts_;  // key: path \0 kind word \0 qualname
    std::uint64_t total_ = 0;
};

/// The baseline listing every finding of `findings`.
Baseline baseline_of(const std::vector<Finding>& findings);

/// Reads a baseline file. A file that is missing or unreadable, or whose text is not a
/// baseline document, is an error naming the file: a broken baseline never reads as an
/// empty one, which would report every known finding as new.
Result<Baseline> read_baseline(const std::filesystem::path& file);

/// Writes `baseline` to `file`, replacing it. Errors name the file.
Status write_baseline(const Baseline& baseline, const std::filesystem::path& file);

}  // namespace vestigo

#pragma once
// A dead definition as reported, and the result of one analysis run.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/position.h"
#include "finding/definition_kind.h"

namespace vestigo {

/// An immutable text that copies share instead of duplicating: every finding of one file
/// carries that file's path and 64-character content hash, and a run can have a hundred
/// thousand findings. Reads like a std::string.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT
    SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

    const std::string& str() const { return text_ ? *text_ : empty_text(); }
    operator const std::string&() const { return str(); }  // NOLINT
    bool empty() const { return str().empty(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend auto operator<=>(const SharedText& a, const SharedText& b) { return a.str() <=> b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    static const std::string& empty_text() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> text_;
};

/// The count of places that stands for 65,535 or more: the statement may store into more
/// places than any count of its names, so fix never cuts it.
inline constexpr std::uint16_t UNCOUNTED_TARGETS = 0xFFFF;

struct Finding {
    DefinitionKind kind = DefinitionKind::Function;
    std::string name;
    std::string qualname;
    SharedText path;  // relative to the root, "/" separators; shared by the file's findings
    Range range;
    std::uint8_t confidence = 0;
    std::string code;  // DC001..DC004
    bool fixable = true;
    /// Whether decorators may stand before the span (in memory only, like the fields
    /// below). A finding made from the analysis knows; one made otherwise is assumed to
    /// have them, so that a fix looks for them.
    bool decorated = true;
    /// How many places the definition's statement stores into (names, attributes,
    /// subscripts, starred targets), 1 when it binds only this definition, UNCOUNTED_TARGETS
    /// for that many or more. A shared statement is cut only when every one of them is a
    /// name being removed with it.
    std::uint16_t statement_targets = 1;
    // Carried in memory only; never written to a report.
    SharedText content_hash;
    std::uint32_t span_start = 0;
    std::uint32_t span_end = 0;

    /// finding_id() of this finding's path, kind, qualname and span. Made when asked, like
    /// the message: the text report shows no ids, and kept in every finding they were a
    /// heap block each, some 12 MB of a run with a hundred and fifty thousand findings.
    std::string id() const;
    /// The same id appended to `out`, without a text of its own.
    void append_id(std::string& out) const;

    /// "{Kind} '{name}' is never referenced in the workspace". Made when written: it
    /// follows from the kind and the name, and kept in every finding it was the largest
    /// text of a run with a hundred thousand findings.
    std::string message() const;
    /// The same message appended to `out`.
    void append_message(std::string& out) const;
};

/// 32 lower-case hex digits: the first half of SHA-256 over the path, the kind word and
/// the qualname (each followed by a zero byte) and the byte span as two 4-byte
/// little-endian numbers. Stable while the file's bytes before and in the span are.
std::string finding_id(std::string_view path, DefinitionKind kind, std::string_view qualname,
                       std::uint32_t span_start, std::uint32_t span_end);

struct Stats {
    std::uint64_t files = 0;
    std::uint64_t definitions = 0;
    std::uint64_t dead = 0;
    std::uint64_t parse_errors = 0;
};

/// What applying a baseline did to a report: the findings it left out, and how many
/// findings it listed that the run no longer has (the baseline can shrink).
struct BaselineSummary {
    std::uint64_t hidden = 0;
    std::uint64_t stale = 0;
};

/// Whether the run found files but could parse none of them: then it analysed nothing.
inline bool nothing_parsed(const Stats& stats) { return stats.files != 0 && stats.parse_errors == stats.files; }

/// "no file could be parsed (3 files failed); nothing was analysed"
inline std::string nothing_parsed_text(const Stats& stats) {
    return "no file could be parsed (" + std::to_string(stats.files) + " file(s) failed); nothing was analysed";
}

/// A Python file (or a folder that may hold some) that the analysis did not read though
/// code may import it: its path below the root, "/"-separated, and why it was not read.
struct UnseenPath {
    std::string rel;
    std::string why;
};

struct Report {
    std::filesystem::path root;
    std::vector<Finding> findings;
    /// relative path -> lower-case hex SHA-256 of the analysed text
    std::map<std::string, std::string> content_hashes;
    Stats stats;
    /// The files that failed to load or parse (stats.parse_errors of them), as discovery
    /// found them, in discovery order. Never written to a report.
    std::vector<std::filesystem::path> unparsed_files;
    /// Why each of those files failed, one line each in the same order, as shown after
    /// "warning: " ("pkg/old.py:12:5: cannot parse: invalid syntax"). Never written to a
    /// report: the dispatcher puts them on standard error before it.
    std::vector<std::string> load_failures;
    /// Filled when the run was asked for them (AnalysisOptions::unseen_files): the Python
    /// files discovery left out, and the folders below the root it could not list.
    std::vector<UnseenPath> unseen_files;
    std::vector<UnseenPath> unreadable_folders;
    /// The frameworks whose conventions applied ("django", "pytest"), in catalogue order.
    /// Only the text report's note shows them.
    std::vector<std::string> conventions;
    /// Where the base classes from outside the tree were read from (".venv (Python
    /// 3.12)"), empty when from nowhere. Only the text report's note shows it.
    std::string base_classes_from;
    /// What the analysis held for the run (its tables of names, definitions and references),
    /// which nothing here reads: kept until the report goes, so that a caller about to exit
    /// can let the system take all of it back at once. Reset it to free it sooner.
    std::shared_ptr<const void> retained;
    /// Set when a baseline was applied to `findings` (and `stats.dead`).
    std::optional<BaselineSummary> baseline;
};

}  // namespace vestigo

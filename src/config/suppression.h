#pragma once
// Suppression comments written in Python sources. A file-level directive ("# vestigo:
// ignore-file [codes]" on a line of its own) silences a whole file; a line-level directive
// ("# noqa [codes]" or "# vestigo: keep|used|ignore|noqa|allow [codes]") silences the
// definition on whose line, or in whose block of blank, comment and decorator lines above,
// it stands; "keep" and "used" besides make the definition an entry point. Directives are found by scanning text, not the syntax tree, so a "#" inside a
// string literal counts like any other. Lines end where the LineTable ends them: "\n",
// "\r\n" or a lone "\r", so line numbers agree with definition positions.
// Everything here works on views of the caller's text and never fails.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vestigo {

/// The code list of one directive or of a whole file. `all` means every code; otherwise
/// `codes` holds ASCII-upper-cased codes (and is empty whenever `all` is set).
struct CodeSet {
    bool all = false;
    std::set<std::string> codes;

    /// True when `all` is set or `codes` holds `code` ignoring ASCII case (whole text).
    bool covers(std::string_view code) const;

    friend bool operator==(const CodeSet&, const CodeSet&) = default;
};

/// The rest of `text` after `prefix` when `text` starts with it ignoring ASCII case.
std::optional<std::string_view> strip_prefix_ignore_case(std::string_view text, std::string_view prefix);

/// Reads a directive's code list: leading whitespace, ":" and "[" and trailing "]" are
/// dropped; the rest is split at whitespace and ","; pieces lose their bracket ends and
/// are upper-cased. No pieces (or no text) yields `all`.
CodeSet parse_code_list(std::string_view text);

/// The merged code list of every file-level directive in `source`, or nothing when the
/// file has none. A bare directive anywhere makes the result `all`.
std::optional<CodeSet> file_suppression(std::string_view source);

/// False only when `source` holds no directive of either kind: no "#" is followed, after
/// whitespace, by "noqa" or "vestigo:" (ASCII case ignored). A cheap first test, so that
/// the texts of the many files without directives need not be split into lines or kept.
bool may_hold_directive(std::string_view source);

/// Whether some comment of one line (each text after a "#", up to the next "#") is a
/// line-level directive that covers `code`.
bool line_suppresses(std::string_view line, std::string_view code);

/// Whether some comment of one line is a keep or used directive that covers `code`. Unlike
/// the hiding directives (noqa, ignore, allow), these make the definition an entry point,
/// so that what it uses stays alive too. A reason may follow the codes:
/// `# vestigo: keep DC001  called from the C extension`.
bool line_keeps(std::string_view line, std::string_view code);

/// The lines of one source text as views into it, split once so that many definitions of
/// one file can be tested without rescanning the text. A final empty piece is no line.
class SourceLines {
public:
    /// `source` must outlive this object.
    explicit SourceLines(std::string_view source);

    std::size_t size() const { return lines_.size(); }
    std::string_view operator[](std::size_t i) const { return lines_[i]; }

private:
    std::vector<std::string_view> lines_;
};

/// Whether a line-level directive covering `code` stands on line `line` (zero-based, the
/// definition's first line) or in the run of blank, comment and decorator lines directly
/// above it, or on the first other line above that run. A line past the end yields false.
/// Costs at most the walked lines; build `lines` once per file.
bool is_line_suppressed(const SourceLines& lines, std::uint32_t line, std::string_view code);

/// Whether a keep or used directive covering `code` stands where is_line_suppressed looks.
bool is_line_kept(const SourceLines& lines, std::uint32_t line, std::string_view code);

/// The same test on raw text. Splits `source` on every call, so callers that test many
/// definitions of one file should build a SourceLines once and use the overload above.
bool is_line_suppressed(std::string_view source, std::uint32_t line, std::string_view code);

}  // namespace vestigo

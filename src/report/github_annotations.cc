/*
 * Turns a report into workflow command lines, one per finding, written through a single
 * OutputSink. The path prefix is worked out once, before the loop, from the report root and the
 * current directory, and then goes in front of each finding's path. All variable text passes
 * through append_escaped, whose flag selects the property or the message rules; the two public
 * escape functions wrap the same helper.
 */
#include "report/github_annotations.h"

#include <string>
#include <system_error>

#include "analysis/rule_catalogue.h"
#include "base/file_system.h"
#include "report/output_sink.h"
#include "report/report_writers.h"

namespace vestigo {
namespace {

// Works in one pass over the input, so the '%' of an escape it has just added is not escaped
// again: "a%:b" becomes "a%25%3Ab" as a property and "a%25:b" as data.
void append_escaped(std::string& out, std::string_view text, bool property) {
    for (char c : text) {
        switch (c) {
            case '%': out += "%25"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            case ':': property ? out += "%3A" : out += c; break;
            case ',': property ? out += "%2C" : out += c; break;
            default: out += c;
        }
    }
}

// An unknown code gives an empty view, which leaves the title as the code and a space.
std::string_view rule_name(std::string_view code) {
    for (const RuleInfo& rule : rule_catalog()) {
        if (rule.code == code) return rule.name;
    }
    return {};
}

std::string generic_text(const std::filesystem::path& path) {
    std::string text = path_text(path.generic_string());
    return text;
}

}  // namespace

std::string github_escape_data(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, /*property=*/false);
    return out;
}

std::string github_escape_property(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, /*property=*/true);
    return out;
}

std::string github_path_prefix(const std::filesystem::path& root, const std::filesystem::path& cwd) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_regular_file(root, ec) ? root.parent_path() : root;
    // Below the working directory: every component of cwd starts base.
    auto b = base.begin();
    // Walks both paths in step: root /w/a/b with cwd /w uses up "/" and "w", leaving b at "a", so
    // the prefix is "a/b/".
    for (auto c = cwd.begin(); c != cwd.end(); ++c, ++b) {
        if (c->empty() && std::next(c) == cwd.end()) break;  // a trailing separator
        if (b == base.end() || *b != *c) return generic_text(base) + "/";
    }
    std::string prefix;
    for (; b != base.end(); ++b) {
        if (b->empty()) continue;
        prefix += generic_text(*b);
        prefix += '/';
    }
    return prefix;
}

Status write_github_report(const Report& report, std::FILE* out) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    const std::string prefix = ec ? generic_text(report.root) + "/" : github_path_prefix(report.root, cwd);
    OutputSink sink(out);
    std::string line;
    for (const Finding& finding : report.findings) {
        line.assign("::warning file=");
        append_escaped(line, prefix, true);
        append_escaped(line, finding.path.str(), true);
        line += ",line=" + std::to_string(std::uint64_t{finding.range.start.line} + 1);
        line += ",col=" + std::to_string(std::uint64_t{finding.range.start.character} + 1);
        line += ",endLine=" + std::to_string(std::uint64_t{finding.range.end.line} + 1);
        line += ",endColumn=" + std::to_string(std::uint64_t{finding.range.end.character} + 1);
        line += ",title=";
        append_escaped(line, finding.code, true);
        line += ' ';
        append_escaped(line, rule_name(finding.code), true);
        line += "::";
        append_escaped(line, finding.message(), false);
        line += '\n';
        sink.write(line);
        if (sink.failed()) break;
    }
    return sink.finish();
}

}  // namespace vestigo

/*
 * Counts a report's findings per rule code and per top folder in one pass, ranks both tallies, and
 * writes them as JSON or as aligned text. Any format other than Json takes the text path. Both
 * paths build their whole output in memory and give it to one OutputSink, whose finish() must come
 * last because it flushes and returns the first write error.
 */
#include "report/statistics_report.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/rule_catalogue.h"
#include "report/output_sink.h"

namespace vestigo {
namespace {

using Counts = std::vector<std::pair<std::string, std::size_t>>;

// Most first; equal counts in name order, so the output never depends on hashing.
Counts ranked(const std::map<std::string, std::size_t>& counts) {
    Counts out(counts.begin(), counts.end());
    // The map yields names in ascending order and the stable sort keeps that order among equal
    // counts.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

std::string_view rule_name(std::string_view code) {
    for (const RuleInfo& rule : rule_catalog()) {
        if (rule.code == code) return rule.name;
    }
    // A code that is not in the catalogue gets an empty name, and its count is still printed.
    return {};
}

// "src/a.py" gives "src"; "setup.py" has no slash and gives ".".
std::string top_folder(std::string_view path) {
    const std::size_t slash = path.find('/');
    return slash == std::string_view::npos ? "." : std::string(path.substr(0, slash));
}

}  // namespace

Status write_statistics(const Report& report, OutputFormat format, std::FILE* out) {
    std::map<std::string, std::size_t> by_code;
    std::map<std::string, std::size_t> by_folder;
    std::size_t files = 0;
    std::string_view last_path;
    for (const Finding& finding : report.findings) {
        ++by_code[finding.code];
        const std::string_view path = finding.path.str();
        ++by_folder[top_folder(path)];
        // Counts changes of path, so a.py, a.py, b.py gives 2; findings of one file must be
        // adjacent.
        if (path != last_path) ++files;  // findings come sorted by path
        last_path = path;
    }
    const Counts codes = ranked(by_code);
    const Counts folders = ranked(by_folder);
    OutputSink sink(out);
    if (format == OutputFormat::Json) {
        nlohmann::ordered_json document;
        nlohmann::ordered_json& statistics = document["statistics"];
        statistics["total"] = report.findings.size();
        statistics["files"] = files;
        statistics["by_code"] = nlohmann::ordered_json::array();
        for (const auto& [code, count] : codes) {
            // Each inner pair starts with a string, so nlohmann reads the list as an object.
            statistics["by_code"].push_back({{"code", code}, {"name", std::string(rule_name(code))}, {"count", count}});
        }
        statistics["by_folder"] = nlohmann::ordered_json::array();
        for (const auto& [folder, count] : folders) statistics["by_folder"].push_back({{"folder", folder}, {"count", count}});
        sink.write(document.dump(2) + "\n");
        return sink.finish();
    }
    // One width serves both lists: counts 120 and 7 give 3, so 7 gets two spaces. Being the
    // maximum, it keeps the subtraction in count_text from wrapping below zero.
    std::size_t width = 1;
    for (const Counts* list : {&codes, &folders}) {
        for (const auto& entry : *list) width = std::max(width, std::to_string(entry.second).size());
    }
    const auto count_text = [&](std::size_t count) {
        std::string text = std::to_string(count);
        return std::string(width - text.size(), ' ') + text;
    };
    std::string text;
    for (const auto& [code, count] : codes) text += count_text(count) + "  " + code + "  " + std::string(rule_name(code)) + "\n";
    if (!folders.empty()) text += "\n";
    for (const auto& [folder, count] : folders) text += count_text(count) + "  " + folder + (folder == "." ? "" : "/") + "\n";
    if (!codes.empty()) text += "\n";
    text += std::to_string(report.findings.size()) + " dead definition(s) in " + std::to_string(files) +
            " file(s) (" + std::to_string(report.stats.files) + " files, " + std::to_string(report.stats.definitions) +
            " definitions scanned).\n";
    sink.write(text);
    return sink.finish();
}

}  // namespace vestigo

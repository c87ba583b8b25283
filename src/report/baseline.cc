/*
 * Keeps counts of known findings, keyed by path, kind and qualified name, and subtracts them from
 * a later run's findings. Both baseline_of and from_document fill a Baseline through add, which
 * keeps the counts and their total in step. apply works on a copy of the counts, while to_text
 * splits the keys back into sorted entries for write_baseline. read_baseline goes from file text
 * to JSON to checked entries and stops at the first error.
 */
#include "report/baseline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <tuple>

#include "base/file_system.h"
#include "report/json_writer.h"

namespace vestigo {
namespace {

// Written by to_text and the one value from_document accepts, so raising it makes existing files
// unreadable.
constexpr std::uint64_t FORMAT_VERSION = 1;

// Without separators, "a" + "bc" and "ab" + "c" would share a key. to_text splits at the first two
// NULs, so path and kind must not contain one.
std::string entry_key(std::string_view path, std::string_view kind, std::string_view qualname) {
    std::string key;
    key.reserve(path.size() + kind.size() + qualname.size() + 2);
    key.append(path).push_back('\0');
    key.append(kind).push_back('\0');
    key.append(qualname);
    return key;
}

std::string quoted(const std::filesystem::path& file) { return "'" + path_text(file) + "'"; }

std::optional<DefinitionKind> kind_from_word(std::string_view word) {
    // Comparing against kind_word keeps the spelling in one place. A new kind must join this list,
    // or entries written with it are refused on reading.
    for (DefinitionKind kind : {DefinitionKind::Function, DefinitionKind::Class, DefinitionKind::Variable,
                                DefinitionKind::Method}) {
        if (kind_word(kind) == word) return kind;
    }
    return std::nullopt;
}

// The entries of a parsed document, or what is wrong with it.
Result<Baseline> from_document(const nlohmann::json& document) {
    if (!document.is_object()) return Error("expected a JSON object");
    const auto version = document.find("version");
    // The end() test must come first, since the others dereference the iterator.
    // is_number_unsigned also turns down -1, 1.0 and "1".
    if (version == document.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() != FORMAT_VERSION)
        return Error("expected \"version\": " + std::to_string(FORMAT_VERSION));
    const auto findings = document.find("findings");
    if (findings == document.end() || !findings->is_array()) return Error("expected a \"findings\" array");
    Baseline baseline;
    for (std::size_t i = 0; i < findings->size(); ++i) {
        const nlohmann::json& entry = (*findings)[i];
        const std::string where = "findings[" + std::to_string(i) + "]";
        if (!entry.is_object()) return Error(where + ": expected an object");
        // Points at the string inside the document rather than copying it; null when the member is
        // missing or not a string.
        const auto text = [&](const char* key) -> const std::string* {
            const auto it = entry.find(key);
            return it != entry.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
        };
        const std::string* path = text("path");
        const std::string* kind = text("kind");
        const std::string* qualname = text("qualname");
        if (!path || !kind || !qualname)
            return Error(where + ": expected the strings \"path\", \"kind\" and \"qualname\"");
        const std::optional<DefinitionKind> parsed_kind = kind_from_word(*kind);
        if (!parsed_kind) return Error(where + ": unknown kind \"" + *kind + "\"");
        const auto count = entry.find("count");
        if (count == entry.end() || !count->is_number_unsigned() || count->get<std::uint64_t>() == 0)
            return Error(where + ": expected a positive integer \"count\"");
        // Repeated entries add up: counts of 1 and 2 for one definition become 3.
        baseline.add(*path, *parsed_kind, *qualname, count->get<std::uint64_t>());
    }
    return baseline;
}

}  // namespace

void Baseline::add(std::string_view path, DefinitionKind kind, std::string_view qualname, std::uint64_t count) {
    // A new key starts at zero. Both sums must change together, because apply derives the stale
    // number from total_.
    counts_[entry_key(path, kind_word(kind), qualname)] += count;
    total_ += count;
}

BaselineSummary Baseline::apply(std::vector<Finding>& findings, std::vector<Finding>* hidden) const {
    BaselineSummary summary;
    if (counts_.empty()) return summary;
    // Counting down happens on a copy, so the baseline stays unchanged and can be applied again.
    std::unordered_map<std::string, std::uint64_t> left = counts_;
    std::string key;
    // The state is captured by reference, so copies of the predicate made by the library share it.
    // With a count of 2 and three equal findings, two are removed and one stays.
    std::erase_if(findings, [&](const Finding& finding) {
        key = entry_key(finding.path.str(), kind_word(finding.kind), finding.qualname);
        const auto it = left.find(key);
        if (it == left.end() || it->second == 0) return false;
        --it->second;
        ++summary.hidden;
        // Copied now, because the erase may move a later finding into this slot.
        if (hidden != nullptr) hidden->push_back(finding);
        return true;
    });
    // Each hidden finding used up one listed one: 5 listed and 3 hidden leave 2 stale.
    summary.stale = total_ - summary.hidden;
    return summary;
}

std::string Baseline::to_text() const {
    using Entry = std::tuple<std::string_view, std::string_view, std::string_view, std::uint64_t>;
    std::vector<Entry> entries;
    entries.reserve(counts_.size());
    for (const auto& [key, count] : counts_) {
        // Taking substr of a view gives views into the map's key; on the std::string it would give
        // temporaries that leave the entries dangling.
        const std::string_view text = key;
        const std::size_t first = text.find('\0');
        const std::size_t second = text.find('\0', first + 1);
        // For pkg/a.py, function and pkg.a.helper, the NULs are at 8 and 17, so the kind is 17 - 8
        // - 1 = 8 characters from offset 9.
        entries.emplace_back(text.substr(0, first), text.substr(first + 1, second - first - 1),
                             text.substr(second + 1), count);
    }
    // The hash map's order is unspecified; sorting gives equal baselines the same text. Keys are
    // unique, so the count never decides.
    std::sort(entries.begin(), entries.end());
    JsonValue list = JsonValue::array();
    for (const auto& [path, kind, qualname, count] : entries) {
        JsonValue entry = JsonValue::object();
        entry.set("count", count);
        entry.set("kind", kind);
        entry.set("path", path);
        entry.set("qualname", qualname);
        list.push(std::move(entry));
    }
    JsonValue document = JsonValue::object();
    document.set("findings", std::move(list));
    document.set("version", FORMAT_VERSION);
    return json_text(document) + "\n";
}

Baseline baseline_of(const std::vector<Finding>& findings) {
    Baseline baseline;
    for (const Finding& finding : findings) baseline.add(finding.path.str(), finding.kind, finding.qualname);
    return baseline;
}

Result<Baseline> read_baseline(const std::filesystem::path& file) {
    Result<std::string> text = read_file(file);
    if (!text.ok()) return std::move(text).error().wrap("cannot read baseline " + quoted(file));
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.value());
    } catch (const nlohmann::json::exception& e) {
        // Without the library's "[json.exception.parse_error.101] " prefix.
        std::string_view message = e.what();
        if (message.starts_with('[') && message.find("] ") != std::string_view::npos)
            message.remove_prefix(message.find("] ") + 2);
        return Error(std::string(message)).wrap("baseline " + quoted(file) + " is not valid");
    }
    Result<Baseline> baseline = from_document(document);
    if (!baseline.ok()) return std::move(baseline).error().wrap("baseline " + quoted(file) + " is not valid");
    return baseline;
}

Status write_baseline(const Baseline& baseline, const std::filesystem::path& file) {
    const std::string text = baseline.to_text();
    const auto failed = [&](int error_number) {
        return Error(system_reason(error_number)).wrap("cannot write baseline " + quoted(file));
    };
    // Cleared so that an old value is not reported if fopen fails without setting errno; EIO then
    // stands in.
    errno = 0;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return failed(errno != 0 ? errno : EIO);
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Saved before fclose, which may overwrite it.
    const int write_errno = errno;
    // fclose comes first in the condition so that the file is closed after a short write too. Its
    // own failure counts, as buffered bytes may only be written then.
    if (std::fclose(out) != 0 || !written) return failed(write_errno != 0 ? write_errno : (errno != 0 ? errno : EIO));
    return ok_status();
}

}  // namespace vestigo

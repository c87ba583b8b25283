/*
 * Finds the selected findings that staying code mentions, by growing one table of words until
 * nothing new turns up. Statements of the unselected findings fill the table first; a selected
 * finding whose name is in it is marked kept and adds its own statement's words. Only after the
 * last pass is `selected` compacted and the messages built, so both follow the input order,
 * whichever pass kept a finding.
 */
#include "fix/selection_users.h"

#include <map>
#include <optional>

#include "base/file_system.h"
#include "base/limits.h"
#include "fix/unparsed_names.h"

namespace vestigo {
namespace {

/// The files' texts, each read once.
class Texts {
public:
    explicit Texts(const std::filesystem::path& base) : base_(base) {}

    /// The text of `finding`'s statement after the first mention of its own name (which
    /// names it, and uses nothing), or empty when its file cannot be read.
    std::string_view statement(const Finding& finding) {
        // The entry exists before the read, so a file that fails stays as an empty text and is not
        // tried again.
        auto [at, added] = files_.try_emplace(finding.path.str());
        if (added) {
            Result<std::optional<std::string>> read = read_regular_file(base_ / finding.path.str(), MAX_FILE_BYTES);
            if (read.ok() && read.value()) at->second = std::move(*read.value());
        }
        const std::string& text = at->second;
        // The text may be shorter than the span expects, as after a failed read; without this
        // check substr could throw.
        if (finding.span_start > finding.span_end || finding.span_end > text.size()) return {};
        std::string_view statement = std::string_view(text).substr(finding.span_start, finding.span_end - finding.span_start);
        const std::size_t own = finding.name.empty() ? std::string_view::npos : statement.find(finding.name);
        if (own != std::string_view::npos) statement.remove_prefix(own + finding.name.size());
        return statement;
    }

private:
    std::filesystem::path base_;
    std::map<std::string, std::string> files_;
};

std::string user_label(const Finding& user) {
    return (user.qualname.empty() ? user.name : user.qualname) + " in " + user.path.str();
}

}  // namespace

std::vector<std::string> keep_what_unselected_findings_use(std::vector<Finding>& selected,
                                                           const std::vector<Finding>& unselected,
                                                           const std::filesystem::path& base) {
    std::vector<std::string> messages;
    if (unselected.empty() || selected.empty()) return messages;
    Texts texts(base);
    UnparsedNames words;  // each word with the first staying definition that holds it
    for (const Finding& user : unselected) words.add_text(texts.statement(user), user_label(user));

    std::vector<std::optional<std::string>> kept_by(selected.size());
    // Later keeps can name earlier entries: with `selected` = [c, b], where an unselected finding
    // uses b and b uses c, pass one keeps b, pass two keeps c, and pass three changes nothing and
    // ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < selected.size(); ++i) {
            if (kept_by[i] || !selected[i].fixable) continue;
            const std::string* user = words.file_naming(selected[i].name);
            if (user == nullptr) continue;
            // Copied before add_text, whose push_back may move the strings `user` points into.
            kept_by[i] = *user;
            words.add_text(texts.statement(selected[i]), user_label(selected[i]));
            changed = true;
        }
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (kept_by[i]) {
            messages.push_back(selected[i].path.str() + ":" + selected[i].name + ": kept, used by " + *kept_by[i] +
                               ", which stays");
        } else {
            // Moving a finding onto itself would empty its texts.
            if (out != i) selected[out] = std::move(selected[i]);
            ++out;
        }
    }
    selected.resize(out);
    return messages;
}

}  // namespace vestigo

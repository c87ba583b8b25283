#include "fix/unparsed_names.h"

#include <utility>

#include "base/file_system.h"
#include "base/limits.h"
#include "python/module_name.h"

namespace vestigo {
namespace {

// Bytes that can be part of a name: ASCII letters, digits and "_", and every byte of a
// non-ASCII character. Over-inclusive on purpose (digits may start a word, any non-ASCII
// byte counts): a word too many only keeps a definition that could have gone.
bool is_word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

}  // namespace

UnparsedNames UnparsedNames::read(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files) {
    UnparsedNames names;
    for (const std::filesystem::path& file : files) {
        // Links are not followed and the size limit holds, as when the file was loaded; a
        // file refused here is one the analysis could not read either.
        Result<std::optional<std::string>> content = read_regular_file(file, MAX_FILE_BYTES);
        if (!content.ok() || !content.value()) continue;
        names.add_text(*content.value(), relative_path_text(root, file));
    }
    return names;
}

void UnparsedNames::add_text(std::string_view bytes, const std::string& shown_path) {
    const std::size_t index = paths_.size();
    paths_.push_back(shown_path);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (!is_word_byte(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < bytes.size() && is_word_byte(static_cast<unsigned char>(bytes[at]))) ++at;
        first_file_.try_emplace(std::string(bytes.substr(start, at - start)), index);
    }
}

const std::string* UnparsedNames::file_naming(std::string_view name) const {
    const auto found = first_file_.find(std::string(name));
    return found == first_file_.end() ? nullptr : &paths_[found->second];
}

std::vector<std::string> keep_names_of_unparsed_files(std::vector<Finding>& findings, const UnparsedNames& names) {
    std::vector<std::string> messages;
    std::erase_if(findings, [&](const Finding& finding) {
        if (!finding.fixable) return false;  // never cut anyway, and not listed as skipped
        const std::string* file = names.file_naming(finding.name);
        if (file == nullptr) return false;
        messages.push_back(finding.path.str() + ":" + finding.name + ": kept, named in " + *file +
                           " which failed to parse");
        return true;
    });
    return messages;
}

}  // namespace vestigo

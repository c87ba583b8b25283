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

}  // namespace vestigo

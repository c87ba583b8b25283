#include "report/finding.h"

namespace vestigo {

std::string Finding::message() const {
    std::string word(kind_word(kind));
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word + " '" + name + "' is never referenced in the workspace";
}

}  // namespace vestigo

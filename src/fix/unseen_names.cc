#include "fix/unseen_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "base/file_system.h"
#include "base/parallel_map.h"
#include "base/utf8.h"
#include "fix/anchored_file.h"

namespace vestigo {
namespace {

// Bytes that can be part of a name: ASCII letters, digits and "_", and every byte of a
// non-ASCII character. Over-inclusive on purpose: a word too many only keeps a definition
// that could have gone.
bool is_word_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Past this a file is not searched but counted as unreadable: its size alone then keeps
// every name. No Python file a project imports comes near it.
constexpr std::uint64_t MAX_SEARCHED_BYTES = std::uint64_t{256} << 20;

/// The names searched for, each with its index, and the range of their lengths, which
/// spares most words a lookup.
class NameIndex {
public:
    explicit NameIndex(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (name.empty() || index_.contains(name)) continue;
            index_.emplace(name, index_.size());
            shortest_ = std::min(shortest_, name.size());
            longest_ = std::max(longest_, name.size());
        }
    }
    std::size_t size() const { return index_.size(); }
    /// The index of `word`, or -1.
    std::ptrdiff_t find(std::string_view word) const {
        if (word.size() < shortest_ || word.size() > longest_) return -1;
        const auto found = index_.find(word);
        return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
    }
    const std::unordered_map<std::string_view, std::size_t>& entries() const { return index_; }

private:
    std::unordered_map<std::string_view, std::size_t> index_;  // views into the caller's names
    std::size_t shortest_ = SIZE_MAX;
    std::size_t longest_ = 0;
};

/// What searching one file gave: the indexes of the names it holds, or why it could not be
/// read (and its size when known).
struct Searched {
    std::vector<std::size_t> names;
    bool gone = false;  // nothing there any more: it holds no code
    std::optional<std::string> failure;
    std::optional<std::uint64_t> bytes;
};

/// Reads the file at `rel` below `base_fd` through one descriptor and notes the names it holds.
Searched search_file(int base_fd, const std::string& rel, const NameIndex& index) {
    Searched out;
    Result<FolderEntry> entry = open_folder_of(base_fd, rel);
    if (!entry.ok()) {
        // A folder on the way that is gone took the file with it.
        if (entry.error().message() == system_reason(ENOENT)) {
            out.gone = true;
        } else {
            out.failure = entry.error().render();
        }
        return out;
    }
    const int folder = entry.value().folder.get();
    const char* name = entry.value().name.c_str();
    struct stat info;
    if (::fstatat(folder, name, &info, 0) == 0 && S_ISREG(info.st_mode)) out.bytes = static_cast<std::uint64_t>(info.st_size);
    // A linked file is read through its link, as Python would import it. Reading changes
    // nothing, and O_NONBLOCK keeps a FIFO from hanging the run.
    const UniqueFd fd(::openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            out.gone = true;
        } else {
            out.failure = system_reason(errno);
        }
        return out;
    }
    if (::fstat(fd.get(), &info) != 0) {
        out.failure = system_reason(errno);
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.failure = "not a regular file";
        out.bytes.reset();
        return out;
    }
    out.bytes = static_cast<std::uint64_t>(info.st_size);
    if (*out.bytes > MAX_SEARCHED_BYTES) {
        out.failure = "larger than " + std::to_string(MAX_SEARCHED_BYTES) + " bytes";
        return out;
    }
    std::vector<bool> held(index.size(), false);
    std::string word;  // a word that may go on in the next block
    const auto note = [&](std::string_view w) {
        const std::ptrdiff_t at = index.find(w);
        if (at >= 0) held[static_cast<std::size_t>(at)] = true;
    };
    char buffer[65536];
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // What was read still counts; the rest is unknown.
            out.failure = system_reason(errno);
            break;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > MAX_SEARCHED_BYTES) {  // it grew while being read
            out.failure = "larger than " + std::to_string(MAX_SEARCHED_BYTES) + " bytes";
            out.bytes = total;
            break;
        }
        const std::string_view block(buffer, static_cast<std::size_t>(got));
        std::size_t at = 0;
        while (at < block.size()) {
            if (!is_word_byte(static_cast<unsigned char>(block[at]))) {
                if (!word.empty()) {
                    note(word);
                    word.clear();
                }
                ++at;
                continue;
            }
            const std::size_t start = at;
            while (at < block.size() && is_word_byte(static_cast<unsigned char>(block[at]))) ++at;
            const std::string_view piece = block.substr(start, at - start);
            if (at == block.size()) {
                word += piece;  // may go on in the next block
            } else if (word.empty()) {
                note(piece);
            } else {
                word += piece;
                note(word);
                word.clear();
            }
        }
    }
    if (!word.empty()) note(word);
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i]) out.names.push_back(i);
    }
    return out;
}

}  // namespace

UnseenNames UnseenNames::search(const std::filesystem::path& base, const std::vector<UnseenSource>& sources,
                                const std::vector<std::string>& names, unsigned threads) {
    UnseenNames result;
    result.sources_ = sources;
    if (sources.empty()) return result;
    const NameIndex index(names);
    std::vector<std::string> by_index(index.size());
    for (const auto& [name, at] : index.entries()) by_index[at] = std::string(name);
    const UniqueFd base_fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base_fd.valid()) {
        // Nothing below the base can be read: every source may hold every name.
        const std::string reason = system_reason(errno);
        for (const UnseenSource& source : sources) result.unreadable_.push_back({source.rel, reason, std::nullopt});
        return result;
    }
    std::vector<Searched> searched = parallel_map(sources.size(), threads, [&](std::size_t i) {
        return search_file(base_fd.get(), sources[i].rel, index);
    });
    for (std::size_t i = 0; i < searched.size(); ++i) {
        for (const std::size_t name : searched[i].names) result.first_source_.try_emplace(by_index[name], i);
        if (searched[i].failure) {
            result.unreadable_.push_back({sources[i].rel, std::move(*searched[i].failure), searched[i].bytes});
        }
    }
    return result;
}

const UnseenSource* UnseenNames::source_naming(const std::string& name) const {
    const auto found = first_source_.find(name);
    return found == first_source_.end() ? nullptr : &sources_[found->second];
}

bool UnseenNames::unreadable_may_hold(std::string_view name) const {
    // A file of n bytes cannot hold a word longer than n; nothing else is known of it.
    return std::any_of(unreadable_.begin(), unreadable_.end(), [&](const UnreadableSource& source) {
        return !source.bytes || name.size() <= *source.bytes;
    });
}

std::vector<std::string> keep_names_of_unseen_files(std::vector<Finding>& findings, const UnseenNames& names,
                                                    std::vector<Finding>* kept) {
    std::vector<std::string> messages;
    std::size_t kept_unread = 0;
    const auto keep = [&](Finding& finding) {
        if (kept != nullptr) kept->push_back(std::move(finding));
        return true;
    };
    std::erase_if(findings, [&](Finding& finding) {
        if (!finding.fixable) return false;  // never cut anyway, and not listed as skipped
        if (const UnseenSource* source = names.source_naming(finding.name)) {
            messages.push_back(finding.path.str() + ":" + finding.name + ": kept, named in " +
                               to_utf8_lossy(source->rel) + " which " + source->why);
            return keep(finding);
        }
        if (names.unreadable_may_hold(finding.name)) {
            ++kept_unread;
            return keep(finding);
        }
        return false;
    });
    if (kept_unread != 0) {
        std::string line = "kept " + std::to_string(kept_unread) +
                           " definition(s) that code which cannot be read may use:";
        const std::vector<UnreadableSource>& unreadable = names.unreadable();
        for (std::size_t i = 0; i < unreadable.size(); ++i) {
            line += i == 0 ? " " : ", ";
            line += to_utf8_lossy(unreadable[i].rel) + " (" + unreadable[i].reason + ")";
        }
        messages.push_back(std::move(line));
    }
    return messages;
}

}  // namespace vestigo

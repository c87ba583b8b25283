/*
 * Turns a path pattern into a flat list of instructions and runs that list over a path, one
 * character at a time. path_matches_globs is the outer entry: it turns backslashes into "/" on
 * both sides, compiles and runs each pattern as a glob, and falls back on wildcard_match.
 * GlobCompiler fills program_ and classes_ in one left-to-right pass over the pattern, and
 * PathGlob::matches only reads them. Both sides decode text with next_char, so pattern and path
 * characters compare as the same numbers.
 */
#include "match/path_glob.h"

#include <string>

#include "match/wildcard.h"

namespace vestigo {
namespace {

// Decodes one UTF-8 sequence at `i` and advances past it. A malformed byte stands for
// itself, offset past the Unicode range so that it can only match the same byte.
char32_t next_char(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The bounds test comes first, so a sequence cut off by the end of the text fails here and its
    // lead byte is taken as malformed.
    auto cont = [&](std::size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        // For example 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | bits(1);
        i += 2;
        return c;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        i += 3;
        return c;
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) |
                     bits(3);
        i += 4;
        return c;
    }
    i += 1;
    // A lone 0xFF becomes 0x1100FF, above the last code point 0x10FFFF. Only one byte is consumed,
    // so decoding resumes at the next one.
    return 0x110000 + b0;
}

std::string with_forward_slashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

}  // namespace

// Compiles a pattern into a small program for a Thompson-style simulation: every state set
// is advanced one character at a time, so matching never backtracks and never recurses.
class GlobCompiler {
public:
    using Op = PathGlob::Op;

    explicit GlobCompiler(std::string_view pattern) : pattern_(pattern) {}

    std::optional<PathGlob> run() {
        if (!sequence(/*in_alternation=*/false)) return std::nullopt;
        if (pos_ != pattern_.size()) return std::nullopt;  // a stray "}"
        // Match closes the program, so every instruction that reads a character has a successor at
        // pc + 1, which matches() relies on.
        emit(Op::Match);
        // The glob is moved out, so a compiler object serves for one run; compile() builds a new
        // one per pattern.
        return std::move(glob_);
    }

private:
    // Returns the index of the new instruction. Branches are stored as indexes, which stay valid
    // while program_ grows.
    std::uint32_t emit(Op op, std::uint32_t arg = 0, std::uint32_t next = 0, std::uint32_t alt = 0) {
        glob_.program_.push_back({op, arg, next, alt});
        return static_cast<std::uint32_t>(glob_.program_.size() - 1);
    }
    std::uint32_t here() const { return static_cast<std::uint32_t>(glob_.program_.size()); }

    // `.*`: a loop over any character.
    void emit_any_run() {
        const std::uint32_t split = emit(Op::Split);
        emit(Op::AnyChar);
        emit(Op::Jump, 0, split);
        // Targets are patched in once the exit index is known. For the pattern "*": 0 Split(1, 3),
        // 1 AnyChar, 2 Jump 0, 3 Match.
        glob_.program_[split].next = split + 1;
        glob_.program_[split].alt = here();
    }

    // `(.*/)?`: nothing, or any run of characters that ends with "/".
    void emit_leading_components() {
        const std::uint32_t skip = emit(Op::Split);
        const std::uint32_t loop = emit(Op::Split);
        emit(Op::AnyChar);
        emit(Op::Jump, 0, loop);
        const std::uint32_t slash = emit(Op::Char, U'/');
        glob_.program_[loop].next = loop + 1;
        glob_.program_[loop].alt = slash;
        glob_.program_[skip].next = skip + 1;
        glob_.program_[skip].alt = here();
    }

    // Items up to the end of the pattern, or, inside an alternation, up to "," or "}"
    // (left unconsumed). False on an invalid pattern.
    bool sequence(bool in_alternation) {
        bool component_start = component_start_;
        while (pos_ < pattern_.size()) {
            const char c = pattern_[pos_];
            if (in_alternation && (c == ',' || c == '}')) break;
            if (c == '}') return false;
            if (c == '*') {
                std::size_t stars = 0;
                while (pos_ < pattern_.size() && pattern_[pos_] == '*') {
                    ++stars;
                    ++pos_;
                }
                if (stars == 2 && component_start && pos_ < pattern_.size() && pattern_[pos_] == '/') {
                    ++pos_;
                    emit_leading_components();
                    component_start = true;
                } else {
                    emit_any_run();
                    component_start = false;
                }
                continue;
            }
            if (c == '{') {
                if (in_alternation) return false;
                ++pos_;
                if (!alternation(component_start)) return false;
                component_start = false;
                continue;
            }
            if (c == '[') {
                ++pos_;
                if (!char_class()) return false;
                component_start = false;
                continue;
            }
            if (c == '?') {
                ++pos_;
                emit(Op::AnyChar);
                component_start = false;
                continue;
            }
            // A "," outside braces and a "]" outside a class arrive here and are plain characters.
            const char32_t ch = next_char(pattern_, pos_);
            emit(Op::Char, ch);
            component_start = ch == U'/';
        }
        return true;
    }

    // After "{": alternatives separated by ",", closed by "}". Each alternative but the
    // last is entered through a split whose other branch leads to the next one.
    bool alternation(bool component_start) {
        std::vector<std::uint32_t> exits;
        std::uint32_t split = 0;
        while (true) {
            split = emit(Op::Split);
            // For "{a,b}" the result is 0 Split(1, 3), 1 Char "a", 2 Jump 6, 3 Jump 4, 4 Char "b",
            // 5 Jump 6, with 6 the first instruction after the group.
            glob_.program_[split].next = here();
            component_start_ = component_start;
            const bool valid = sequence(/*in_alternation=*/true);
            component_start_ = true;
            if (!valid || pos_ >= pattern_.size()) return false;  // nested or unclosed
            exits.push_back(emit(Op::Jump));
            glob_.program_[split].alt = here();
            if (pattern_[pos_++] == '}') break;
        }
        // Its alt already points past the group, so left as a Split it would let "{a,b}" match
        // nothing at all. An empty alternative, as in "{a,}", still matches the empty text.
        glob_.program_[split].op = Op::Jump;  // the last alternative has no other branch
        for (std::uint32_t exit : exits) glob_.program_[exit].next = here();
        return true;
    }

    std::uint32_t add_class(PathGlob::CharClass cls) {
        glob_.classes_.push_back(std::move(cls));
        return static_cast<std::uint32_t>(glob_.classes_.size() - 1);
    }

    // After "[": members up to the closing "]".
    bool char_class() {
        PathGlob::CharClass cls;
        if (pos_ < pattern_.size() && pattern_[pos_] == '!') {
            cls.negated = true;
            ++pos_;
        }
        // Still true after a "!", so in "[!]a]" the first "]" is a member too.
        bool first = true;
        while (true) {
            if (pos_ >= pattern_.size()) return false;
            if (pattern_[pos_] == ']' && !first) {
                ++pos_;
                break;
            }
            first = false;
            const char32_t lo = next_char(pattern_, pos_);
            char32_t hi = lo;
            // A "-" right before the closing "]" is a member: "[a-]" holds "a" and "-".
            if (pos_ + 1 < pattern_.size() && pattern_[pos_] == '-' && pattern_[pos_ + 1] != ']') {
                ++pos_;
                hi = next_char(pattern_, pos_);
            }
            cls.ranges.emplace_back(lo, hi);
        }
        emit(Op::Class, add_class(std::move(cls)));
        return true;
    }

    // A view of the caller's text, needed only during compilation; the finished glob holds decoded
    // characters and no pointer into it.
    std::string_view pattern_;
    std::size_t pos_ = 0;
    // Carries the component state from alternation() into sequence(), which copies it on entry.
    // True at first because a pattern begins a component.
    bool component_start_ = true;
    PathGlob glob_;
};

std::optional<PathGlob> PathGlob::compile(std::string_view pattern) {
    return GlobCompiler(pattern).run();
}

bool PathGlob::matches(std::string_view path) const {
    const std::size_t size = program_.size();
    std::vector<std::uint32_t> current, next, stack;
    // The last step at which each instruction was visited, so nothing has to be cleared between
    // characters.
    std::vector<std::size_t> seen(size, SIZE_MAX);
    std::size_t step = 0;

    // Adds `start` and everything reachable from it without reading a character.
    auto add = [&](std::vector<std::uint32_t>& set, std::uint32_t start) {
        stack.push_back(start);
        while (!stack.empty()) {
            const std::uint32_t pc = stack.back();
            stack.pop_back();
            // Branches that meet at one instruction are merged here, which keeps each set no
            // larger than the program.
            if (seen[pc] == step) continue;
            seen[pc] = step;
            const Instruction& in = program_[pc];
            if (in.op == Op::Jump) {
                stack.push_back(in.next);
            } else if (in.op == Op::Split) {
                stack.push_back(in.alt);
                stack.push_back(in.next);
            } else {
                set.push_back(pc);
            }
        }
    };

    add(current, 0);
    std::size_t i = 0;
    while (i < path.size() && !current.empty()) {
        const char32_t ch = next_char(path, i);
        // Must advance before the add() calls below; otherwise instructions visited for the
        // previous character would be skipped, and loops would end after one round.
        ++step;
        next.clear();
        for (std::uint32_t pc : current) {
            const Instruction& in = program_[pc];
            bool hit = false;
            switch (in.op) {
                case Op::Char: hit = in.arg == ch; break;
                case Op::AnyChar: hit = true; break;
                case Op::Class: {
                    const CharClass& cls = classes_[in.arg];
                    bool member = false;
                    for (const auto& [lo, hi] : cls.ranges) {
                        if (lo <= ch && ch <= hi) {
                            member = true;
                            break;
                        }
                    }
                    // A negated class accepts each character outside its ranges, "/" included.
                    hit = member != cls.negated;
                    break;
                }
                // Match reads no character, so a state that reached it early is dropped while path
                // text remains.
                default: break;
            }
            if (hit) add(next, pc + 1);
        }
        current.swap(next);
    }
    if (i < path.size()) return false;
    // Reached only with the whole path read. An empty path skips the loop, so "*" matches it
    // through the initial set.
    for (std::uint32_t pc : current) {
        if (program_[pc].op == Op::Match) return true;
    }
    return false;
}

bool path_matches_globs(std::string_view path_text, const std::vector<std::string>& patterns) {
    const std::string path = with_forward_slashes(path_text);
    for (const std::string& raw : patterns) {
        const std::string pattern = with_forward_slashes(raw);
        if (auto glob = PathGlob::compile(pattern)) {
            if (glob->matches(path)) return true;
            if (!pattern.starts_with("**/")) {
                // Lets a pattern match below any folder: "a/b.py" also matches "x/a/b.py".
                if (auto anywhere = PathGlob::compile("**/" + pattern)) {
                    if (anywhere->matches(path)) return true;
                }
            }
        }
        // Here brackets are literal: "app/[id]/x.js" matches a path spelled the same way, which
        // the glob refuses because it reads "[id]" as one character.
        if (wildcard_match(pattern, path)) return true;
    }
    return false;
}

}  // namespace vestigo

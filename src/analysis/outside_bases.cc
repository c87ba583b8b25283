#include "analysis/outside_bases.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/file_system.h"
#include "base/limits.h"
#include "base/parallel_map.h"
#include "base/utf8.h"
#include "python/parser.h"

namespace vestigo {
namespace {

namespace fs = std::filesystem;

// The types and exceptions of `builtins`, which has no source to read: subclassing them
// brings no calls of public methods (what they call are dunders).
constexpr std::string_view BUILTIN_CLASSES[] = {
    "object", "type", "int", "float", "complex", "str", "bytes", "bytearray", "memoryview", "list", "tuple",
    "dict", "set", "frozenset", "property", "classmethod", "staticmethod", "super", "range", "slice",
    "BaseException", "BaseExceptionGroup", "Exception", "ExceptionGroup", "ArithmeticError", "AssertionError",
    "AttributeError", "BufferError", "EOFError", "FloatingPointError", "GeneratorExit", "ImportError",
    "ModuleNotFoundError", "IndexError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError",
    "NameError", "NotImplementedError", "OSError", "EnvironmentError", "IOError", "OverflowError",
    "RecursionError", "ReferenceError", "RuntimeError", "StopIteration", "StopAsyncIteration", "SyntaxError",
    "IndentationError", "TabError", "SystemError", "SystemExit", "TypeError", "UnboundLocalError",
    "UnicodeError", "UnicodeEncodeError", "UnicodeDecodeError", "UnicodeTranslateError", "ValueError",
    "ZeroDivisionError", "BlockingIOError", "ChildProcessError", "ConnectionError", "BrokenPipeError",
    "ConnectionAbortedError", "ConnectionRefusedError", "ConnectionResetError", "FileExistsError",
    "FileNotFoundError", "InterruptedError", "IsADirectoryError", "NotADirectoryError", "PermissionError",
    "ProcessLookupError", "TimeoutError", "Warning", "UserWarning", "DeprecationWarning",
    "PendingDeprecationWarning", "SyntaxWarning", "RuntimeWarning", "FutureWarning", "ImportWarning",
    "UnicodeWarning", "BytesWarning", "ResourceWarning", "EncodingWarning",
};

bool is_builtin_class(std::string_view name) {
    return std::find(std::begin(BUILTIN_CLASSES), std::end(BUILTIN_CLASSES), name) != std::end(BUILTIN_CLASSES);
}

// Chains of re-exports and bases are short in real code; a longer one is taken for a loop
// the guards below did not see, and its end for unknown.
constexpr int MAX_DEPTH = 64;

bool is_file(const fs::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Regular && metadata.value().size <= MAX_FILE_BYTES;
}

bool is_folder(const fs::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Directory;
}

// What reading one outside module gave: its facts, or nothing when it is not there or
// cannot be read or parsed.
std::unique_ptr<ModuleClassFacts> read_outside(const std::string& module, const std::vector<fs::path>& library) {
    std::string relative = module;
    std::replace(relative.begin(), relative.end(), '.', '/');
    for (const fs::path& folder : library) {
        const fs::path package = folder / relative;
        fs::path file;
        bool package_init = false;
        if (is_file(package / "__init__.py")) {
            file = package / "__init__.py";
            package_init = true;
        } else if (is_file(folder / (relative + ".py"))) {
            file = folder / (relative + ".py");
        } else if (is_folder(package)) {
            // A namespace package: no names of its own, its modules below it.
            auto facts = std::make_unique<ModuleClassFacts>();
            facts->module = module;
            facts->package_init = true;
            facts->outside = true;
            return facts;
        } else {
            continue;
        }
        const Result<std::string> text = read_file(file);
        if (!text.ok() || !is_valid_utf8(text.value())) return nullptr;
        py::ParseResult parsed = py::parse_module(text.value());
        const auto* module_tree = std::get_if<py::ParsedModule>(&parsed);
        if (module_tree == nullptr) return nullptr;
        auto facts = std::make_unique<ModuleClassFacts>(
            collect_class_facts(module_tree->module(), module, package_init, /*mentions=*/true));
        facts->outside = true;
        return facts;
    }
    return nullptr;
}

class Resolver {
public:
    Resolver(const std::vector<TreeModuleClasses>& tree, const std::vector<fs::path>& library, unsigned threads)
        : tree_(tree), library_(library), threads_(threads) {
        for (std::uint32_t m = 0; m < tree.size(); ++m) {
            tree_by_name_.insert_or_assign(tree[m].facts.module, &tree[m].facts);
            tree_index_.emplace(&tree[m].facts, m);
        }
    }

    OutsideBaseOutcome run() {
        OutsideBaseOutcome outcome;
        struct Waiting {
            std::uint32_t module;
            std::uint32_t index;
        };
        std::vector<Waiting> waiting;
        for (std::uint32_t m = 0; m < tree_.size(); ++m) {
            const TreeModuleClasses& module = tree_[m];
            for (std::uint32_t c = 0; c < module.facts.classes.size(); ++c) {
                if (!module.facts.classes[c].bases.empty()) {
                    waiting.push_back({m, c});
                }
            }
        }
        std::vector<std::pair<Waiting, Ancestry>> done;
        // Each round follows every waiting class as far as the modules read so far allow,
        // then reads the modules the bases led to, all at once on the workers.
        while (!waiting.empty()) {
            wanted_.clear();
            std::vector<Waiting> next;
            for (const Waiting& w : waiting) {
                std::vector<ClassKey> path;
                Ancestry ancestry = ancestry_of({&tree_[w.module].facts, w.index}, path, 0);
                if (ancestry.pending) {
                    next.push_back(w);
                } else {
                    done.emplace_back(w, std::move(ancestry));
                }
            }
            if (next.empty()) break;
            if (wanted_.empty()) {
                // Nothing left to read, yet still waiting: no way forward, so unknown.
                for (const Waiting& w : next) done.emplace_back(w, Ancestry{{}, {}, true, false});
                break;
            }
            const std::vector<std::string> names(wanted_.begin(), wanted_.end());
            std::vector<std::unique_ptr<ModuleClassFacts>> read = parallel_map(
                names.size(), threads_, [&](std::size_t i) { return read_outside(names[i], library_); });
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (read[i]) ++outcome.modules_read;
                outside_.insert_or_assign(names[i], std::move(read[i]));
            }
            waiting = std::move(next);
        }
        std::sort(done.begin(), done.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.module, a.first.index) < std::pair(b.first.module, b.first.index);
        });
        for (const auto& [w, ancestry] : done) {
            if (!ancestry.unknown && ancestry.outside.empty()) continue;
            const TreeModuleClasses::Class& owner = tree_[w.module].classes[w.index];
            if (owner.definition == TreeModuleClasses::Class::NONE) continue;
            // The outside classes call what the instance has, wherever in the tree it is
            // defined: a mixin of the tree without bases of its own (`class
            // BlogViewMixin:`) answers for the class that combines it with a view.
            const auto keep_members = [&](const TreeModuleClasses::Class& holder) {
                for (const auto& [member, name] : holder.members) {
                    bool kept = ancestry.unknown;
                    for (std::size_t i = 0; !kept && i < ancestry.outside.size(); ++i) {
                        kept = ancestry.outside[i]->mentions.mention(name);
                    }
                    if (kept) outcome.kept.push_back({owner.definition, member});
                }
            };
            keep_members(owner);
            for (const ClassKey& ancestor : ancestry.tree) {
                const auto module = tree_index_.find(ancestor.module);
                if (module != tree_index_.end()) keep_members(tree_[module->second].classes[ancestor.index]);
            }
        }
        return outcome;
    }

private:
    struct Found {
        enum class Kind : std::uint8_t { NotFound, Class, Module, Builtin, Unknown, Pending };
        Kind kind = Kind::NotFound;
        const ModuleClassFacts* module = nullptr;  // Class, Module
        std::uint32_t class_index = 0;             // Class
    };
    using Kind = Found::Kind;
    struct ClassKey {
        const ModuleClassFacts* module;
        std::uint32_t index;
        friend bool operator==(const ClassKey&, const ClassKey&) = default;
    };
    struct Ancestry {
        std::vector<const ModuleClassFacts*> outside;  // the outside modules of the chain, each once
        std::vector<ClassKey> tree;                    // the tree's classes of the chain, each once
        bool unknown = false;
        bool pending = false;
    };

    static Found unknown() { return Found{Kind::Unknown}; }

    // A module by dotted name: the tree's first (a src-layout tree names it "src.pkg"),
    // then one already read from the library; one not yet read is wanted for the next round.
    Found find_module(const std::string& name) {
        if (name.empty()) return Found{Kind::NotFound};
        if (auto it = tree_by_name_.find(name); it != tree_by_name_.end()) return Found{Kind::Module, it->second};
        if (auto it = tree_by_name_.find("src." + name); it != tree_by_name_.end()) {
            return Found{Kind::Module, it->second};
        }
        if (auto it = outside_.find(name); it != outside_.end()) {
            return it->second ? Found{Kind::Module, it->second.get()} : Found{Kind::NotFound};
        }
        if (library_.empty()) return Found{Kind::NotFound};
        wanted_.insert(name);
        return Found{Kind::Pending};
    }

    // `module.attribute`: a name of the module, else its submodule of that name.
    Found attribute(const std::string& module_name, const std::string& name, int depth) {
        const Found module = find_module(module_name);
        if (module.kind == Kind::Pending) return module;
        if (module.kind != Kind::Module) return unknown();
        const Found found = lookup(*module.module, name, depth + 1);
        if (found.kind != Kind::NotFound) return found;
        const Found submodule = find_module(module_name + "." + name);
        return submodule.kind == Kind::NotFound ? unknown() : submodule;
    }

    Found follow(const ModuleClassFacts& module, const NameBinding& binding, int depth) {
        switch (binding.kind) {
            case NameBinding::Kind::Class: return Found{Kind::Class, &module, binding.class_index};
            case NameBinding::Kind::Import:
                if (binding.name.empty()) {
                    const Found found = find_module(binding.module);
                    return found.kind == Kind::NotFound ? unknown() : found;
                }
                return attribute(binding.module, binding.name, depth);
            case NameBinding::Kind::Alias: return resolve_path(module, binding.module, depth + 1);
            case NameBinding::Kind::Other: return unknown();
        }
        return unknown();
    }

    // A module-level name of `module`, as another module imports it: its own binding, else
    // one of the modules it star-imports. NotFound when it has none.
    Found lookup(const ModuleClassFacts& module, const std::string& name, int depth) {
        if (depth > MAX_DEPTH) return unknown();
        auto& memo = memo_[&module];
        if (auto it = memo.find(name); it != memo.end()) return it->second;
        // A name being looked up already is a loop of imports: it is not found this way.
        if (!in_progress_.insert({&module, name}).second) return Found{Kind::NotFound};
        Found found{Kind::NotFound};
        if (auto binding = module.names.find(name); binding != module.names.end()) {
            found = follow(module, binding->second, depth);
        } else {
            for (const std::string& star : module.star_modules) {
                const Found source = find_module(star);
                if (source.kind == Kind::Pending) {
                    found = source;
                    break;
                }
                if (source.kind != Kind::Module) continue;
                const Found inner = lookup(*source.module, name, depth + 1);
                if (inner.kind != Kind::NotFound) {
                    found = inner;
                    break;
                }
            }
        }
        in_progress_.erase({&module, name});
        if (found.kind != Kind::Pending) memo_[&module].insert_or_assign(name, found);
        return found;
    }

    // A dotted path as written in `module`: its first name in the module's namespace (or
    // a builtin), the rest as attributes.
    Found resolve_path(const ModuleClassFacts& module, std::string_view path, int depth,
                       const NameBinding* first_binding = nullptr) {
        if (depth > MAX_DEPTH) return unknown();
        const std::size_t dot = path.find('.');
        const std::string first(path.substr(0, dot));
        Found found = first_binding ? follow(module, *first_binding, depth) : lookup(module, first, depth);
        if (found.kind == Kind::NotFound) {
            return dot == std::string_view::npos && is_builtin_class(first) ? Found{Kind::Builtin} : unknown();
        }
        std::string_view rest = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        while (!rest.empty()) {
            const std::size_t next = rest.find('.');
            const std::string name(rest.substr(0, next));
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
            if (found.kind != Kind::Module) return found.kind == Kind::Pending ? found : unknown();
            found = attribute(found.module->module, name, depth);
        }
        return found;
    }

    Ancestry ancestry_of(ClassKey key, std::vector<ClassKey>& path, int depth) {
        if (const auto it = ancestry_memo_.find(key); it != ancestry_memo_.end()) return it->second;
        Ancestry ancestry;
        if (depth > MAX_DEPTH) {
            ancestry.unknown = true;
            return ancestry;
        }
        path.push_back(key);
        const ClassFacts& facts = key.module->classes[key.index];
        for (const std::string& base : facts.bases) {
            if (base.empty()) {
                ancestry.unknown = true;
                continue;
            }
            Found found = resolve_path(*key.module, base, 0);
            // `class Widget(Widget)`: the base is what the name meant before the class.
            if (found.kind == Kind::Class && found.module == key.module && found.class_index == key.index) {
                const auto before = key.module->shadowed.find(key.index);
                const std::size_t dot = base.find('.');
                found = before != key.module->shadowed.end() && dot == std::string::npos
                            ? resolve_path(*key.module, base, 0, &before->second)
                            : unknown();
            }
            switch (found.kind) {
                case Kind::Builtin: break;
                case Kind::Pending: ancestry.pending = true; break;
                case Kind::Class: {
                    const ClassKey base_key{found.module, found.class_index};
                    if (std::find(path.begin(), path.end(), base_key) != path.end()) {
                        // A class that derives from itself cannot be; what it calls is unknown.
                        ancestry.unknown = true;
                        break;
                    }
                    if (found.module->outside) {
                        add_module(ancestry, found.module);
                    } else {
                        add_tree_class(ancestry, base_key);
                    }
                    const Ancestry inherited = ancestry_of(base_key, path, depth + 1);
                    for (const ModuleClassFacts* module : inherited.outside) add_module(ancestry, module);
                    for (const ClassKey& tree_class : inherited.tree) add_tree_class(ancestry, tree_class);
                    ancestry.unknown = ancestry.unknown || inherited.unknown;
                    ancestry.pending = ancestry.pending || inherited.pending;
                    break;
                }
                default: ancestry.unknown = true; break;
            }
        }
        path.pop_back();
        // A loop of bases makes every class on it unknown, whichever is entered first, so
        // what was found holds for any later path too.
        if (!ancestry.pending) ancestry_memo_.emplace(key, ancestry);
        return ancestry;
    }

    static void add_tree_class(Ancestry& ancestry, ClassKey key) {
        if (std::find(ancestry.tree.begin(), ancestry.tree.end(), key) == ancestry.tree.end()) ancestry.tree.push_back(key);
    }

    static void add_module(Ancestry& ancestry, const ModuleClassFacts* module) {
        if (std::find(ancestry.outside.begin(), ancestry.outside.end(), module) == ancestry.outside.end()) {
            ancestry.outside.push_back(module);
        }
    }

    struct ClassKeyHash {
        std::size_t operator()(const ClassKey& key) const {
            return std::hash<const void*>()(key.module) ^ (std::hash<std::uint32_t>()(key.index) * 0x9E3779B97F4A7C15ull);
        }
    };
    struct LookupHash {
        std::size_t operator()(const std::pair<const ModuleClassFacts*, std::string>& key) const {
            return std::hash<const void*>()(key.first) ^ std::hash<std::string>()(key.second);
        }
    };

    const std::vector<TreeModuleClasses>& tree_;
    const std::vector<fs::path>& library_;
    unsigned threads_;
    std::unordered_map<std::string, const ModuleClassFacts*> tree_by_name_;
    std::unordered_map<const ModuleClassFacts*, std::uint32_t> tree_index_;  // into tree_
    std::unordered_map<std::string, std::unique_ptr<ModuleClassFacts>> outside_;  // null: not there or unreadable
    std::set<std::string> wanted_;
    std::unordered_map<const ModuleClassFacts*, std::unordered_map<std::string, Found>> memo_;
    std::unordered_set<std::pair<const ModuleClassFacts*, std::string>, LookupHash> in_progress_;
    std::unordered_map<ClassKey, Ancestry, ClassKeyHash> ancestry_memo_;
};

}  // namespace

OutsideBaseOutcome members_kept_by_outside_bases(const std::vector<TreeModuleClasses>& tree,
                                                 const std::vector<fs::path>& library, unsigned threads) {
    return Resolver(tree, library, threads).run();
}

}  // namespace vestigo

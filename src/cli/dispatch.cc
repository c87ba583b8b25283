#include "cli/dispatch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <unordered_set>

#include "analysis/rule_catalogue.h"
#include "analysis/analysis_run.h"
#include "analysis/source_module.h"
#include "cli/command_line.h"
#include "base/file_system.h"
#include "config/settings.h"
#include "discover/file_filters.h"
#include "discover/project_root.h"
#include "fix/root_lock.h"
#include "fix/selection_users.h"
#include "fix/unseen_names.h"
#include "base/file_system.h"
#include "report/baseline.h"
#include "report/finding_json.h"
#include "report/json_writer.h"
#include "report/statistics_report.h"
#include "report/why_report.h"
#include "report/write_report.h"

namespace vestigo {
namespace {

constexpr int FAILURE_STATUS = 1;

Error write_error(int error_number) {
    return Error(std::strerror(error_number)).wrap("cannot write to standard output");
}

// Writes all of `text`; the first failure is returned with the system's reason.
Status write_text(std::FILE* stream, std::string_view text) {
    if (text.empty()) return ok_status();
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
        return write_error(errno != 0 ? errno : EIO);
    }
    return ok_status();
}

Status flush(std::FILE* stream) {
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream)) return write_error(errno != 0 ? errno : EIO);
    return ok_status();
}

std::string rule_line(const RuleInfo& rule) {
    std::string line = "  ";
    line += rule.code;
    line += "  ";
    line += rule.name;
    // Names are ASCII, so bytes are characters; a longer name is written whole.
    if (rule.name.size() < 24) line.append(24 - rule.name.size(), ' ');
    line += "  ";
    line += rule.description;
    line += '\n';
    return line;
}

// The codes of `ignore` that no rule has: a built-in one or one of the entry rules.
std::vector<std::string> unknown_ignored_codes(const Settings& settings) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    std::vector<std::string> unknown;
    for (const std::string& code : settings.ignore) {
        bool known = false;
        for (const RuleInfo& rule : rule_catalog()) known = known || same(code, rule.code);
        for (const EntryRule& rule : settings.entry_rules) known = known || same(code, rule.code);
        if (!known) unknown.push_back(code);
    }
    return unknown;
}

// What find and fix take from the command line and the settings file for CI use: the
// option wins over the setting.
struct CiChoices {
    bool fail_on_findings = false;
    std::optional<std::filesystem::path> baseline;
};

CiChoices ci_choices(const Settings& settings, bool fail_on_findings,
                     const std::optional<std::filesystem::path>& baseline) {
    return CiChoices{fail_on_findings || settings.fail_on_findings, baseline ? baseline : settings.baseline};
}

// Leaves out of the report what the baseline file lists. An unreadable or malformed
// baseline fails the command.
Status apply_baseline_file(const std::filesystem::path& file, Report& report,
                           std::vector<Finding>* hidden = nullptr) {
    Result<Baseline> baseline = read_baseline(file);
    if (!baseline.ok()) return std::move(baseline).error();
    report.baseline = baseline.value().apply(report.findings, hidden);
    report.stats.dead = report.findings.size();
    return ok_status();
}

// The settings of find, fix and why: from the folder (or --config), with the command line's
// --production on top. Unknown keys and codes are warnings, so that a settings file written
// for a newer version still works.
Result<Settings> command_settings(const std::filesystem::path& path, const std::optional<std::filesystem::path>& config,
                                  bool production) {
    std::vector<std::string> warnings;
    Result<Settings> settings = load_settings(path, config, &warnings);
    if (!settings.ok()) return std::move(settings).error();
    for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const std::string& code : unknown_ignored_codes(settings.value())) {
        std::fprintf(stderr, "warning: `ignore` names `%s`, which is no rule code\n", code.c_str());
    }
    if (production) settings.value().production = true;
    return settings;
}

// Steps shared by find and fix: settings from the folder (or --config), then one analysis.
//
// A path below the top of a project is analysed with the whole project, from its top and
// with its settings, and only its own findings are reported: cutting what looked dead in
// one module lost definitions that other modules of the project import. Without a project
// around it, the path is the root.
Result<Report> analyse(const std::filesystem::path& path, const std::optional<std::filesystem::path>& config,
                       std::optional<std::uint8_t> min_confidence, bool content_hashes, bool production,
                       Settings* settings_out, CrossFileUses* cross_file_uses = nullptr) {
    std::filesystem::path root = path;
    std::optional<std::filesystem::path> focus;
    if (Result<std::filesystem::path> canonical = canonicalize(path); canonical.ok()) {
        const std::filesystem::path& at = canonical.value();
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(at, ec);
        const std::optional<std::filesystem::path> project = find_project_root(folder ? at : at.parent_path());
        // A path in a folder that discovery skips from the top (build, .venv, ...) or that
        // the project's ignore files leave out would then yield nothing at all: it is no
        // part of the project, and is analysed on its own, as it always was.
        if (project && *project != at && !discover::has_skipped_component(relative_path_text(*project, at)) &&
            !ignored_in_project(*project, at)) {
            root = *project;
            focus = at;
        }
    }
    Result<Settings> settings = command_settings(root, config, production);
    if (!settings.ok()) return std::move(settings).error();
    *settings_out = settings.value();
    AnalysisOptions options;
    options.root = root;
    options.focus = std::move(focus);
    options.settings = std::move(settings).value();
    options.min_confidence = min_confidence;
    options.content_hashes = content_hashes;
    options.cross_file_uses = cross_file_uses;
    // Only a fix must know what the analysis did not see: it could cut what code there uses.
    options.unseen_files = content_hashes;
    return run_analysis(options);
}

// The process ends once a report is written, and a report holds the whole run (its
// tables of names, definitions and references: some hundred thousand heap blocks on the
// standard library). It is left for the system to take back at exit instead of being
// freed block by block, which took a millisecond or two of a run of a few hundred. Builds
// with the address sanitizer free it, so that their leak check still covers the run.
void release_at_exit(Report&& report) {
#if defined(__SANITIZE_ADDRESS__)
    const Report freed_here = std::move(report);
#else
    static_cast<void>(new Report(std::move(report)));
#endif
}

// The exit status of a run that succeeded, or its error.
using RunResult = Result<int>;

RunResult run_find(const FindCommand& command, std::FILE* out, std::FILE* err) {
    Settings settings;
    Result<Report> report =
        analyse(command.path, command.config, command.min_confidence, /*content_hashes=*/false, command.production,
                &settings);
    if (!report.ok()) return std::move(report).error();
    write_load_failures(report.value(), err);
    if (command.write_baseline) {
        // Adopting the tool or refreshing its baseline: every current finding is written,
        // whatever baseline the settings name, and no report follows.
        const Baseline baseline = baseline_of(report.value().findings);
        if (Status s = write_baseline(baseline, *command.write_baseline); !s.ok()) return std::move(s).error();
        const std::string line = "Wrote " + std::to_string(baseline.size()) + " finding(s) to the baseline " +
                                 path_text(*command.write_baseline) + ".\n";
        if (Status s = write_text(out, line); !s.ok()) return std::move(s).error();
        return 0;
    }
    // The text report says so itself, in place of its clean-result line.
    if (command.format != OutputFormat::Text && nothing_parsed(report.value().stats)) {
        std::fprintf(err, "warning: %s\n", nothing_parsed_text(report.value().stats).c_str());
    }
    // Which framework conventions kept code alive is worth a line to a reader, and none to
    // a program reading JSON or SARIF, whose layouts stay as they are.
    if (command.format == OutputFormat::Text && !report.value().conventions.empty()) {
        std::string note = "note: conventions in use: ";
        for (std::size_t i = 0; i < report.value().conventions.size(); ++i) {
            if (i > 0) note += ", ";
            note += report.value().conventions[i];
        }
        note += "\n";
        std::fputs(note.c_str(), err);
    }
    // Where the outside base classes came from decides what they kept alive; as above, a
    // line for a reader only.
    if (command.format == OutputFormat::Text && !report.value().base_classes_from.empty()) {
        const std::string note = "note: reading base classes from " + report.value().base_classes_from + "\n";
        std::fputs(note.c_str(), err);
    }
    const CiChoices ci = ci_choices(settings, command.fail_on_findings, command.baseline);
    if (ci.baseline) {
        if (Status s = apply_baseline_file(*ci.baseline, report.value()); !s.ok()) return std::move(s).error();
    }
    const bool has_findings = !report.value().findings.empty();
    // One locked handle for the whole report, so nothing else interleaves with it.
    flockfile(out);
    Status written = command.statistics && command.format == OutputFormat::Text
                         ? write_statistics(report.value(), command.format, out)
                         : write_report(report.value(), command.format, out);
    if (written.ok() && command.statistics && command.format == OutputFormat::Json) {
        written = write_statistics(report.value(), command.format, out);
    }
    funlockfile(out);
    release_at_exit(std::move(report).value());
    if (!written.ok()) return std::move(written).error();
    return ci.fail_on_findings && has_findings ? FINDINGS_STATUS : 0;
}

// The folder finding paths are relative to: the root, or the folder holding a root file.
std::filesystem::path fix_base(const std::filesystem::path& root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root, error) ? root.parent_path() : root;
}

// The path of `file` below `base` as the system spells it (not converted to UTF-8: it is
// opened again), or nothing when it does not lie below it.
std::optional<std::string> path_below(const std::filesystem::path& base, const std::filesystem::path& file) {
    std::string prefix = base.native();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    const std::string& text = file.native();
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return text.substr(prefix.size());
}

// Takes out of `selection` what the files the analysis did not see may use: those that
// failed to parse, those discovery left out, and whatever an unreadable folder holds.
std::vector<std::string> keep_what_unseen_code_may_use(std::vector<Finding>& selection, const Report& report,
                                                       std::vector<Finding>& kept) {
    if (report.unparsed_files.empty() && report.unseen_files.empty() && report.unreadable_folders.empty()) return {};
    const std::filesystem::path base = fix_base(report.root);
    std::vector<UnseenSource> sources;
    std::vector<UnreadableSource> unreachable;
    for (const std::filesystem::path& file : report.unparsed_files) {
        if (std::optional<std::string> rel = path_below(base, file)) {
            sources.push_back({std::move(*rel), "failed to parse"});
        } else {
            unreachable.push_back({file.native(), "not below the analysed folder", std::nullopt});
        }
    }
    for (const UnseenPath& file : report.unseen_files) {
        sources.push_back({file.rel, "the analysis left out (" + file.why + ")"});
    }
    std::vector<std::string> names;
    names.reserve(selection.size());
    for (const Finding& finding : selection) {
        if (finding.fixable) names.push_back(finding.name);
    }
    UnseenNames found = UnseenNames::search(base, sources, names);
    for (UnreadableSource& source : unreachable) found.add_unreadable(std::move(source));
    for (const UnseenPath& folder : report.unreadable_folders) found.add_unreadable({folder.rel + "/", folder.why, std::nullopt});
    return keep_names_of_unseen_files(selection, found, &kept);
}

RunResult run_fix(const FixCommand& command, std::FILE* out, std::FILE* err) {
    // Checked before anything is read: without consent nothing may even be analysed.
    if (!command.yes && !command.dry_run) {
        return Error("refusing to modify files without --yes (or pass --dry-run)");
    }
    // Held from before the analysis to the last write: a second fix of the same folder
    // waits, then analyses what this one left.
    const RootLock lock = command.dry_run ? RootLock() : RootLock::acquire(command.path, err);
    Settings settings;
    CrossFileUses uses;
    Result<Report> report =
        analyse(command.path, command.config, command.min_confidence, /*content_hashes=*/true, command.production,
                &settings, &uses);
    if (!report.ok()) return std::move(report).error();
    write_load_failures(report.value(), err);
    const CiChoices ci = ci_choices(settings, command.fail_on_findings, command.baseline);
    // Ids name findings one by one, so they select from every finding, baseline or not.
    // What the baseline keeps stays in the source like any finding not selected.
    std::vector<Finding> known;
    if (ci.baseline && command.ids.empty()) {
        if (Status s = apply_baseline_file(*ci.baseline, report.value(), &known); !s.ok()) return std::move(s).error();
    }
    // The run's tables are not needed for fixing: their room goes to the files edited.
    report.value().retained.reset();
    const std::vector<std::string> unmatched = ids_matching_nothing(report.value().findings, command.ids);
    for (const std::string& id : unmatched) std::fprintf(err, "warning: --ids: no finding has the id %s\n", id.c_str());
    std::vector<Finding> unselected;
    std::vector<Finding> selection = select_findings(std::move(report.value().findings), command.ids, &unselected);
    unselected.insert(unselected.end(), std::make_move_iterator(known.begin()), std::make_move_iterator(known.end()));
    std::vector<Finding>().swap(known);
    if (selection.empty()) {
        if (command.format == OutputFormat::Json) {
            FixOutcome nothing;
            nothing.dry_run = command.dry_run;
            Status written = write_fix_summary_json(nothing, out);
            if (!written.ok()) return std::move(written).error();
            return 0;
        }
        std::fputs("Nothing to fix.\n", err);
        return 0;
    }
    // A definition named in a file the analysis did not see may be used from there; it
    // stays, like every finding not selected, and keeps what it uses.
    std::vector<Finding> kept_for_unseen;
    std::vector<std::string> kept = keep_what_unseen_code_may_use(selection, report.value(), kept_for_unseen);
    unselected.insert(unselected.end(), std::make_move_iterator(kept_for_unseen.begin()),
                      std::make_move_iterator(kept_for_unseen.end()));
    std::vector<std::string> used = keep_what_unselected_findings_use(selection, unselected, fix_base(report.value().root));
    std::vector<Finding>().swap(unselected);
    FixOutcome outcome =
        fix_findings(report.value().root, std::move(selection), command.dry_run, report.value().content_hashes,
                     /*threads=*/0, &uses);
    kept.insert(kept.end(), std::make_move_iterator(used.begin()), std::make_move_iterator(used.end()));
    if (!kept.empty()) {
        std::vector<std::string>& skipped = outcome.skipped;
        skipped.insert(skipped.begin(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    }
    // A run stopped by a failed write still lists what the files written before it lost,
    // then fails with the file it stopped at.
    Status written = command.format == OutputFormat::Json ? write_fix_summary_json(outcome, out)
                                                          : write_fix_summary_text(outcome, out, err);
    if (outcome.failure) {
        if (Status flushed = flush(out); !flushed.ok()) return std::move(flushed).error();
        return std::move(*outcome.failure);
    }
    if (!written.ok()) return std::move(written).error();
    // A check for CI: a dry run that would remove something fails it.
    const bool would_remove = command.dry_run && !outcome.removed.empty();
    return ci.fail_on_findings && would_remove ? FINDINGS_STATUS : 0;
}

RunResult run_why_command(const WhyCommand& command, std::FILE* out, std::FILE* err) {
    Result<Settings> settings = command_settings(command.path, command.config, command.production);
    if (!settings.ok()) return std::move(settings).error();
    AnalysisOptions options;
    options.root = command.path;
    options.settings = std::move(settings).value();
    Result<WhyAnswer> answer = vestigo::run_why(std::move(options), command.target);
    if (!answer.ok()) return std::move(answer).error();
    static_cast<void>(err);
    flockfile(out);
    Status written = write_why(answer.value(), command.format == OutputFormat::Json, out);
    funlockfile(out);
    if (!written.ok()) return std::move(written).error();
    return 0;
}

}  // namespace

void write_load_failures(const Report& report, std::FILE* err) {
    // Standard error is unbuffered: a failure there has nowhere to be reported.
    for (const std::string& failure : report.load_failures) std::fprintf(err, "warning: %s\n", failure.c_str());
}

Status write_rules(std::FILE* out) {
    std::string text =
        "Vestigo rules (see docs/rules.md)\n\n"
        "Entry-point exemptions (keep definitions live):\n\n";
    for (const RuleInfo& rule : rule_catalog()) {
        if (rule.code.starts_with("EP")) text += rule_line(rule);
    }
    text += "\nDead-code findings (reported diagnostics):\n\n";
    for (const RuleInfo& rule : rule_catalog()) {
        if (rule.code.starts_with("DC")) text += rule_line(rule);
    }
    text +=
        "\nConfigure: ignore = [\"EP005\"], entry_names = [\"main\"], entry_decorators = [\"task\"]\n"
        "Custom path rules: [[tool.vestigo.entry_rules]]  (docs/rules.md)\n";
    return write_text(out, text);
}

std::vector<Finding> select_findings(std::vector<Finding> findings, const std::vector<std::string>& ids,
                                     std::vector<Finding>* left_out) {
    if (ids.empty()) return findings;
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    std::vector<Finding> selected;
    for (Finding& finding : findings) {
        if (wanted.contains(finding.id())) {
            selected.push_back(std::move(finding));
        } else if (left_out != nullptr) {
            left_out->push_back(std::move(finding));
        }
    }
    return selected;
}

std::vector<std::string> ids_matching_nothing(const std::vector<Finding>& findings, const std::vector<std::string>& ids) {
    if (ids.empty()) return {};
    std::unordered_set<std::string> found;
    for (const Finding& finding : findings) found.insert(finding.id());
    std::vector<std::string> unmatched;
    std::unordered_set<std::string> named;
    for (const std::string& id : ids) {
        if (!found.contains(id) && named.insert(id).second) unmatched.push_back(id);
    }
    return unmatched;
}

Status write_fix_summary_json(const FixOutcome& outcome, std::FILE* out) {
    // Written as it goes, one finding at a time, with every object's keys in byte order:
    // built whole as a JsonValue, the summary of a large fix took twice the memory of the
    // rest of the run.
    JsonStream stream(out);
    JsonWriter& writer = stream.writer();
    writer.begin_object();
    writer.key("dry_run");
    writer.boolean(outcome.dry_run);
    if (outcome.failure) {
        writer.key("error");
        writer.string(outcome.failure->render());
    }
    writer.key("files_changed");
    writer.number(outcome.files_changed);
    writer.key("removed");
    const auto write_removed = [](JsonWriter& w, const Finding& finding) { w.value(finding_to_json_value(finding)); };
    if (!stream.array(outcome.removed, write_removed)) return stream.finish();
    writer.key("removed_imports");
    writer.begin_array();
    for (const RemovedImport& removed : outcome.removed_imports) {
        writer.begin_object();
        writer.key("name");
        writer.string(removed.name);
        writer.key("path");
        writer.string(removed.path);
        writer.end_object();
    }
    writer.end_array();
    writer.key("skipped");
    writer.begin_array();
    for (const std::string& message : outcome.skipped) writer.string(message);
    writer.end_array();
    writer.end_object();
    return stream.finish();
}

Status write_fix_summary_text(const FixOutcome& outcome, std::FILE* out, std::FILE* err) {
    const std::string verb = outcome.dry_run ? "Would remove" : "Removed";
    // Handed over in pieces, so that a long list is never held whole.
    constexpr std::size_t PIECE_BYTES = 64 * 1024;
    std::string text;
    for (const Finding& finding : outcome.removed) {
        text += verb + " " + std::string(kind_word(finding.kind)) + " '" + finding.name + "' in " + finding.path.str() + "\n";
        if (text.size() >= PIECE_BYTES) {
            if (Status s = write_text(out, text); !s.ok()) return s;
            text.clear();
        }
    }
    for (const RemovedImport& removed : outcome.removed_imports) {
        text += verb + " import '" + removed.name + "' in " + removed.path + "\n";
    }
    if (Status s = write_text(out, text); !s.ok()) return s;
    for (const std::string& message : outcome.skipped) {
        // Standard error is unbuffered: a failure there has nowhere to be reported.
        std::fprintf(err, "skipped: %s\n", message.c_str());
    }
    text = "\n" + verb + " " + std::to_string(outcome.removed.size()) + " definition(s) across " +
           std::to_string(outcome.files_changed) + " file(s).\n";
    text += outcome.dry_run ? "(dry-run: no files were written)\n"
                            : "Tip: run Ruff to clean up any leftover unused imports.\n";
    return write_text(out, text);
}

int dispatch(const CliCommand& command, std::FILE* out, std::FILE* err) {
    RunResult run = std::visit(
        [&](const auto& cmd) -> RunResult {
            using T = std::decay_t<decltype(cmd)>;
            if constexpr (std::is_same_v<T, FindCommand>) {
                return run_find(cmd, out, err);
            } else if constexpr (std::is_same_v<T, WhyCommand>) {
                return run_why_command(cmd, out, err);
            } else if constexpr (std::is_same_v<T, RulesCommand>) {
                Status written = write_rules(out);
                if (!written.ok()) return std::move(written).error();
                return 0;
            } else {
                return run_fix(cmd, out, err);
            }
        },
        command);
    // Output still in the buffer can fail too (a full disk, a closed pipe).
    if (run.ok()) {
        if (Status flushed = flush(out); !flushed.ok()) run = std::move(flushed).error();
    }
    if (!run.ok()) {
        // Written whole: a message may carry a NUL (from a settings file, say), which a
        // C string would end at.
        const std::string line = "error: " + run.error().render() + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        return FAILURE_STATUS;
    }
    return run.value();
}

int run_main(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    ParsedCommandLine parsed = parse_command_line(args);
    if (parsed.command) return dispatch(*parsed.command, out, err);
    std::fputs(parsed.err.c_str(), err);
    Status written = write_text(out, parsed.out);
    if (written.ok()) written = flush(out);
    if (!written.ok()) {
        std::fprintf(err, "error: %s\n", written.error().render().c_str());
        return FAILURE_STATUS;
    }
    return parsed.exit_status;
}

}  // namespace vestigo

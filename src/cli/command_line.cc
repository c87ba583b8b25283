/*
 * Turns the argument list into a ParsedCommandLine that holds either a command to run or the text
 * and exit status to end with; nothing is printed here. parse_command_line builds a fresh CLI11
 * tree, lets CLI11 parse and validate against it, then has convert read the results into one of
 * the CliCommand structs. The options are registered without bound variables, so convert fetches
 * their values through the pointers that the build step stored. Failures in either phase travel as
 * CLI::Error and are rendered in one place, which gives them the same layout and exit status.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <sstream>

namespace vestigo {
namespace {

constexpr const char* PROGRAM_NAME = "vestigo";

// Format values in the order help and error texts list them; matched case-sensitively.
constexpr std::pair<std::string_view, OutputFormat> FORMATS[] = {
    {"text", OutputFormat::Text},
    {"json", OutputFormat::Json},
    {"sarif", OutputFormat::Sarif},
    {"github", OutputFormat::Github},
};

// The options of one subcommand, kept so the conversion can read them by argument id
// without re-searching the CLI11 tree.
struct SubcommandOptions {
    // These pointers do not own anything: CommandDefinition::app owns the objects. An option that
    // the subcommand does not offer stays null, so a reader must know that it was registered
    // before using it.
    CLI::App* app = nullptr;
    CLI::Option* path = nullptr;
    CLI::Option* format = nullptr;
    CLI::Option* min_confidence = nullptr;
    CLI::Option* config = nullptr;
    CLI::Option* dry_run = nullptr;
    CLI::Option* yes = nullptr;
    CLI::Option* ids = nullptr;
    CLI::Option* fail_on_findings = nullptr;
    CLI::Option* baseline = nullptr;
    // Set for find only, like `statistics`; add_ci_options leaves it null for fix.
    CLI::Option* write_baseline = nullptr;
    CLI::Option* statistics = nullptr;
    CLI::Option* production = nullptr;
    CLI::Option* target = nullptr;
};

// Must outlive every use of the pointers in its SubcommandOptions, because `app` owns what they
// point to. Returning the struct by value is fine: the App stays at its heap address. For `rules`
// only the app pointer is set, since it takes no options of its own.
struct CommandDefinition {
    std::unique_ptr<CLI::App> app;
    SubcommandOptions find, rules, fix, why;
};

// Takes the accepted names from FORMATS, the same table read_format searches, so a value that
// passes the check can be converted. The default is stored as text only; read_format fetches it
// when the option is absent.
CLI::Option* add_format(CLI::App& sub) {
    std::vector<std::string> names;
    for (const auto& [name, format] : FORMATS) names.emplace_back(name);
    return sub.add_option("--format", "")
        ->type_name("FORMAT")
        ->default_str("text")
        ->check(CLI::IsMember(names));
}

CLI::Option* add_min_confidence(CLI::App& sub) {
    CLI::Validator confidence(
        [](std::string& value) -> std::string {
            // An empty string tells CLI11 that the value is accepted; other text becomes the error
            // message. The conversion later calls the same parse_confidence, so the two cannot
            // disagree about what is valid.
            if (parse_confidence(value)) return {};
            return "Value " + value + " is not an integer in 0..=255";
        },
        "", "confidence");
    return sub.add_option("--min-confidence", "")->type_name("MIN_CONFIDENCE")->check(confidence);
}

// No check is attached, so a path that does not exist gets through parsing.
CLI::Option* add_config(CLI::App& sub) { return sub.add_option("--config", "")->type_name("CONFIG"); }

// Because the override is disabled, `--production=false` is an error instead of an occurrence that
// means off. That is what lets convert treat a count above zero as on; the other flags here rely
// on the same rule.
CLI::Option* add_production(CLI::App& sub) {
    return sub.add_flag("--production")
        ->description("References from test code (test_paths) do not count, and its definitions are not reported "
                      "(setting: production)")
        ->disable_flag_override();
}

// The options for CI use, after the standard ones of each subcommand.
void add_ci_options(SubcommandOptions& sub, bool is_find) {
    // `sub.app` is dereferenced here, so the caller must have assigned it before this call.
    sub.fail_on_findings = sub.app->add_flag("--fail-on-findings")->disable_flag_override();
    sub.fail_on_findings->description(
        is_find ? "Exit with status 3 when the report holds a finding (setting: fail_on_findings)"
                : "With --dry-run, exit with status 3 when something would be removed (setting: fail_on_findings)");
    const std::string baseline_help =
        is_find ? "Leave out the findings listed in this baseline file (setting: baseline)"
                : "Keep what this baseline file lists, unless --ids is given (setting: baseline)";
    sub.baseline = sub.app->add_option("--baseline", baseline_help)->type_name("FILE");
    if (is_find) {
        sub.write_baseline =
            sub.app->add_option("--write-baseline", "Write every current finding to this baseline file instead of a report")
                ->type_name("FILE");
    }
}

// How the exit status reads, for every help text.
constexpr const char* EXIT_STATUS_HELP =
    "Exit status: 0 success (also with findings, unless --fail-on-findings); 1 error; 2 usage error;\n"
    "3 findings reported with --fail-on-findings (fix --dry-run: something would be removed).";

// The order of the calls matters: options appear in help in the order they are added, and
// positionals are filled in that order too.
CommandDefinition build_command_definition() {
    CommandDefinition def;
    def.app = std::make_unique<CLI::App>("Find and fix dead Python code across a whole folder (cross-file).",
                                         PROGRAM_NAME);
    CLI::App& app = *def.app;
    // CLI11 hands this text back through CallForVersion::what(), and parse_command_line adds the
    // newline.
    app.set_version_flag("-V,--version", std::string(PROGRAM_NAME) + " " + VESTIGO_VERSION);
    // Exactly one subcommand per run, which is why convert looks only at the first one.
    app.require_subcommand(1);

    CLI::App* find = app.add_subcommand("find", "Find unused functions, classes, methods, and module-level variables");
    def.find.app = find;
    def.find.path = find->add_option("path", "Root folder to analyze (default: current directory).")
                        ->type_name("PATH")
                        ->default_str(".");
    def.find.format = add_format(*find);
    def.find.min_confidence = add_min_confidence(*find);
    def.find.config = add_config(*find);
    add_ci_options(def.find, /*is_find=*/true);
    def.find.statistics =
        find->add_flag("--statistics")
            ->description("Count the findings per rule code and per top folder: in place of the findings (text), "
                          "or as a second JSON document after the report (json)")
            ->disable_flag_override();
    def.find.production = add_production(*find);

    def.rules.app = app.add_subcommand("rules", "List rule codes (EP entry-points, DC findings) \u2014 like Ruff's rule catalog");

    CLI::App* fix = app.add_subcommand("fix", "Remove dead definitions (run `find` first or pass --ids)");
    def.fix.app = fix;
    def.fix.path = fix->add_option("path", "Root folder to analyze and fix")->type_name("PATH")->default_str(".");
    // CLI11 would take --yes=false as one more occurrence of --yes; a flag takes no value.
    def.fix.dry_run =
        fix->add_flag("--dry-run")->description("Show changes without writing files")->disable_flag_override();
    def.fix.yes =
        fix->add_flag("--yes")->description("Apply all fixable findings without prompting")->disable_flag_override();
    // One value per occurrence, every occurrence kept; the split at "," is ours, since CLI11's
    // own delimiter drops empty pieces.
    def.fix.ids = fix->add_option("--ids", "Comma-separated finding ids (from JSON output). If omitted, fixes all")
                      ->type_name("IDS")
                      ->allow_extra_args(false)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    def.fix.min_confidence = add_min_confidence(*fix);
    def.fix.format = add_format(*fix);
    def.fix.config = add_config(*fix);
    add_ci_options(def.fix, /*is_find=*/false);
    def.fix.production = add_production(*fix);

    CLI::App* why = app.add_subcommand("why", "Explain why a definition is alive (a chain from an entry point) or dead");
    def.why.app = why;
    // Added before `path`, so the first positional is the target: `why foo src` explains `foo` in
    // the folder `src`.
    def.why.target = why->add_option("target", "A finding id, a qualified name (pkg.mod.Class.method) or a bare name")
                         ->type_name("TARGET")
                         ->required();
    def.why.path = why->add_option("path", "Root folder to analyze (default: current directory).")
                       ->type_name("PATH")
                       ->default_str(".");
    {
        // Only these two formats are offered here. Both names must also be in FORMATS, since
        // read_format looks the value up there.
        std::vector<std::string> names{"text", "json"};
        def.why.format = why->add_option("--format", "")->type_name("FORMAT")->default_str("text")->check(CLI::IsMember(names));
    }
    def.why.config = add_config(*why);
    def.why.production = add_production(*why);
    // A subcommand copies its parent's footer when it is created, so setting the footer this late
    // reaches only the apps listed; `rules` shows none.
    for (CLI::App* sub : {&app, find, fix, why}) sub->footer(EXIT_STATUS_HELP);
    return def;
}

// Conversion failures are usage errors: they surface as CLI11 errors so they are rendered
// and given their exit status like every other one.
[[noreturn]] void missing_argument(const char* id) {
    throw CLI::ConversionError("the following required argument was not provided: " + std::string(id));
}

// Falls back to the default text registered with the option, "." for every subcommand that has a
// path. Only an empty default counts as missing; an empty path that was given explicitly is passed
// on.
std::filesystem::path read_path(const SubcommandOptions& sub) {
    const std::string value = sub.path->count() > 0 ? sub.path->results().front() : sub.path->get_default_str();
    if (value.empty() && sub.path->count() == 0) missing_argument("path");
    return std::filesystem::path(value);
}

OutputFormat read_format(const SubcommandOptions& sub) {
    const std::string value = sub.format->count() > 0 ? sub.format->results().back() : sub.format->get_default_str();
    for (const auto& [name, format] : FORMATS) {
        if (name == value) return format;
    }
    // The check on the option has already refused unknown names, so this is reached only if a
    // registered default or allowed name is absent from FORMATS.
    missing_argument("format");
}

std::optional<std::filesystem::path> read_optional_path(const CLI::Option* option) {
    // A null option means that the subcommand does not offer it, which reads the same as not
    // given.
    if (option == nullptr || option->count() == 0) return std::nullopt;
    return std::filesystem::path(option->results().back());
}

// An empty result means the option was not given. It cannot stand for bad text, because the
// validator has refused that during parsing.
std::optional<std::uint8_t> read_min_confidence(const SubcommandOptions& sub) {
    if (sub.min_confidence->count() == 0) return std::nullopt;
    return parse_confidence(sub.min_confidence->results().back());
}

std::optional<std::filesystem::path> read_config(const SubcommandOptions& sub) {
    return read_optional_path(sub.config);
}

// Call only after def.app has parsed successfully. The names compared here must match those given
// to add_subcommand.
CliCommand convert(const CommandDefinition& def) {
    std::vector<CLI::App*> chosen = def.app->get_subcommands();
    if (chosen.empty()) throw CLI::RequiredError("a subcommand is required but one was not provided");
    const std::string& name = chosen.front()->get_name();
    if (name == "find") {
        FindCommand find;
        find.path = read_path(def.find);
        find.format = read_format(def.find);
        find.min_confidence = read_min_confidence(def.find);
        find.config = read_config(def.find);
        find.fail_on_findings = def.find.fail_on_findings->count() > 0;
        find.baseline = read_optional_path(def.find.baseline);
        find.write_baseline = read_optional_path(def.find.write_baseline);
        find.statistics = def.find.statistics->count() > 0;
        // This rule involves two options, so no single option's validator can enforce it; it has
        // to wait until both are read. The throw still ends as a usage error.
        if (find.statistics && find.format == OutputFormat::Sarif) {
            throw CLI::ValidationError("--statistics", "works with the text and json formats, not sarif");
        }
        find.production = def.find.production->count() > 0;
        return find;
    }
    if (name == "rules") return RulesCommand{};
    if (name == "fix") {
        FixCommand fix;
        fix.path = read_path(def.fix);
        fix.dry_run = def.fix.dry_run->count() > 0;
        fix.yes = def.fix.yes->count() > 0;
        // `--ids a,b --ids c` gives a, b, c. Without --ids the loop does not run and the list
        // stays empty.
        for (const std::string& value : def.fix.ids->results()) {
            std::vector<std::string> pieces = split_ids(value);
            fix.ids.insert(fix.ids.end(), pieces.begin(), pieces.end());
        }
        fix.min_confidence = read_min_confidence(def.fix);
        fix.format = read_format(def.fix);
        fix.config = read_config(def.fix);
        fix.fail_on_findings = def.fix.fail_on_findings->count() > 0;
        fix.baseline = read_optional_path(def.fix.baseline);
        fix.production = def.fix.production->count() > 0;
        return fix;
    }
    if (name == "why") {
        WhyCommand why;
        if (def.why.target->count() == 0) missing_argument("target");
        why.target = def.why.target->results().front();
        why.path = read_path(def.why);
        why.format = read_format(def.why);
        why.config = read_config(def.why);
        why.production = def.why.production->count() > 0;
        return why;
    }
    // Reached only if the tree offers a subcommand that has no branch above.
    throw CLI::ExtrasError("the subcommand '" + name + "' wasn't recognized", CLI::ExitCodes::ExtrasError);
}

// CLI11's message, then the usage line of the innermost subcommand that was reached, then
// where to find more.
std::string render_usage_error(const CLI::App& app, const CLI::Error& error) {
    const CLI::App* concerned = &app;
    std::string name = PROGRAM_NAME;
    // get_subcommands returns the subcommands met during parsing, so this walks down as far as the
    // parse got. A bad option after `find` gives the name "vestigo find"; an error before any
    // subcommand keeps just the program name.
    for (std::vector<CLI::App*> subs = app.get_subcommands(); !subs.empty(); subs = subs.front()->get_subcommands()) {
        concerned = subs.front();
        name += " " + concerned->get_name();
    }
    CLI::Formatter formatter;
    return std::string(error.what()) + "\n" + formatter.make_usage(concerned, name) +
           "Run with --help for more information.\n";
}

}  // namespace

// Accepts decimal digits with at most one leading "+", which is stripped because from_chars does
// not take it. "+7" and "007" give 7; "256", "-1", "++7", "12x" and "" give nothing.
std::optional<std::uint8_t> parse_confidence(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    // `ec` catches text without leading digits and numbers too large for unsigned, `stop != end`
    // catches trailing characters, and the last test keeps the cast below from truncating.
    if (text.empty() || ec != std::errc() || stop != end || value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Text with n commas gives n + 1 pieces, empty ones included: "a,,b" gives "a", "" and "b", and
// empty text gives one empty piece. Spaces are kept.
std::vector<std::string> split_ids(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        std::size_t comma = text.find(',');
        pieces.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        text.remove_prefix(comma + 1);
    }
}

// `args` starts after the program name. The inner try handles what CLI11 and convert report and
// needs `def` alive to render it; the outer one also covers building the definition.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    try {
        CommandDefinition def = build_command_definition();
        if (args.empty()) {
            // An empty command line gets the full help on the error stream with the usage status,
            // instead of CLI11's short message about a missing subcommand.
            parsed.err = def.app->help();
            parsed.exit_status = USAGE_ERROR_STATUS;
            return parsed;
        }
        try {
            // CLI11 takes the arguments last first.
            std::vector<std::string> reversed(args.rbegin(), args.rend());
            def.app->parse(reversed);
            parsed.command = convert(def);
        } catch (const CLI::CallForHelp& e) {
            // help() passes the request on to the subcommand that was reached, so `find --help`
            // describes find. The help and version types derive from CLI::Error, so their handlers
            // must come before the general one.
            parsed.out = def.app->help();
            parsed.exit_status = 0;
        } catch (const CLI::CallForAllHelp& e) {
            parsed.out = def.app->help("", CLI::AppFormatMode::All);
            parsed.exit_status = 0;
        } catch (const CLI::CallForVersion& e) {
            parsed.out = std::string(e.what()) + "\n";
            parsed.exit_status = 0;
        } catch (const CLI::Error& e) {
            parsed.err = render_usage_error(*def.app, e);
            parsed.exit_status = USAGE_ERROR_STATUS;
        }
    } catch (const std::exception& e) {
        // Only a broken command definition gets here; still no exception leaves this file.
        parsed = ParsedCommandLine{};
        parsed.err = std::string("error: cannot parse the command line: ") + e.what() + "\n";
        parsed.exit_status = 1;
    }
    return parsed;
}

}  // namespace vestigo

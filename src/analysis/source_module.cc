#include "analysis/source_module.h"

#include <utility>
#include <variant>

#include "base/file_system.h"
#include "base/limits.h"
#include "base/utf8.h"

namespace vestigo {

std::string LoadFailure::render() const {
    std::string out = rel_path;
    if (at) {
        out += ':';
        out += std::to_string(std::uint64_t{at->line} + 1);
        out += ':';
        out += std::to_string(std::uint64_t{at->character} + 1);
    }
    out += ": ";
    out += what;
    return out;
}

Result<std::unique_ptr<SourceModule>> load_module(const std::filesystem::path& root,
                                                  const std::filesystem::path& path, LoadFailure* failure) {
    // Filled only on failure: the relative path is not needed otherwise until the end.
    const auto failed = [&](std::string what, std::optional<Position> at = std::nullopt) {
        if (failure) *failure = LoadFailure{relative_path_text(root, path), at, std::move(what)};
    };
    const auto refused = [&] {
        failed("cannot load: not a regular file, or larger than " + std::to_string(MAX_FILE_BYTES) + " bytes");
        return Error("skipping unsafe or oversized file: " + path_text(path));
    };
    // The limit is what keeps every byte offset within 32 bits, so it holds for what is
    // actually read, however the file changed since discovery.
    Result<std::optional<std::string>> content = read_regular_file(path, MAX_FILE_BYTES);
    if (!content.ok()) {
        failed("cannot read: " + content.error().render());
        return std::move(content).error();
    }
    if (!content.value()) return refused();

    auto text = std::make_unique<const std::string>(std::move(*content.value()));
    // The parser refuses any text that is not UTF-8, whatever coding it declares, before it
    // reads a token, so the text is checked on its own only when parsing failed: to tell
    // that failure apart. Checked first, every file was scanned twice.
    py::ParseResult parsed = py::parse_module(*text);
    if (auto* error = std::get_if<py::SyntaxError>(&parsed)) {
        if (!is_valid_utf8(*text)) {
            failed("cannot load: not valid UTF-8");
            return Error("stream did not contain valid UTF-8");
        }
        if (failure) failed("cannot parse: " + error->message, py::LineTable(*text).position(error->offset));
        return Error("parse error in " + path_text(path) + ": " + error->message + " at byte offset " +
                     std::to_string(error->offset));
    }
    const std::string_view view = *text;
    return std::unique_ptr<SourceModule>(new SourceModule{
        path,
        relative_path_text(root, path),
        module_name_for(root, path),
        std::move(text),
        std::get<py::ParsedModule>(std::move(parsed)),
        py::LineTable(view),
    });
}

}  // namespace vestigo

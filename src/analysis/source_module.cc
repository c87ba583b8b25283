#include "analysis/source_module.h"

#include <utility>
#include <variant>

#include "base/file_system.h"
#include "base/limits.h"
#include "base/utf8.h"

namespace vestigo {

Result<std::unique_ptr<SourceModule>> load_module(const std::filesystem::path& root,
                                                  const std::filesystem::path& path) {
    const auto refused = [&] { return Error("skipping unsafe or oversized file: " + path_text(path)); };
    // The limit is what keeps every byte offset within 32 bits, so it holds for what is
    // actually read, however the file changed since discovery.
    Result<std::optional<std::string>> content = read_regular_file(path, MAX_FILE_BYTES);
    if (!content.ok()) return std::move(content).error();
    if (!content.value()) return refused();

    auto text = std::make_unique<const std::string>(std::move(*content.value()));
    // The parser refuses any text that is not UTF-8, whatever coding it declares, before it
    // reads a token, so the text is checked on its own only when parsing failed: to tell
    // that failure apart. Checked first, every file was scanned twice.
    py::ParseResult parsed = py::parse_module(*text);
    if (auto* error = std::get_if<py::SyntaxError>(&parsed)) {
        if (!is_valid_utf8(*text)) return Error("stream did not contain valid UTF-8");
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

#include "config/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/file_system.h"
#include "base/utf8.h"
#include "config/python_paths.h"
#include "config/settings_toml.h"

namespace vestigo {
namespace {

// Settings files are small; anything larger is not one (a device, a sparse file).
constexpr std::size_t MAX_SETTINGS_BYTES = std::size_t{16} << 20;

// Reads a whole settings file as UTF-8: a regular file of at most MAX_SETTINGS_BYTES,
// opened without blocking so that a FIFO cannot hang the run. The error names the file.
Result<std::string> read_text_file(const std::filesystem::path& path) {
    const auto failed = [&](std::string reason) {
        return Error(std::move(reason)).wrap("cannot read " + path_text(path));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failed(system_reason(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(system_reason(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(S_ISDIR(info.st_mode) ? system_reason(EISDIR) : "not a regular file");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return failed(system_reason(error));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > MAX_SETTINGS_BYTES) {
            ::close(fd);
            return failed("file is larger than " + std::to_string(MAX_SETTINGS_BYTES) + " bytes");
        }
    }
    ::close(fd);
    if (!is_valid_utf8(bytes)) return failed("stream did not contain valid UTF-8");
    return bytes;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
    const Result<FileMetadata> metadata = follow_metadata(path);
    return metadata.ok() && metadata.value().type == FileType::Regular;  // errors mean "no"
}

// A baseline named in a settings file is where that file says, wherever the command runs.
Result<Settings> relative_to_file(Result<Settings> settings, const std::filesystem::path& file) {
    if (settings.ok() && settings.value().baseline && settings.value().baseline->is_relative())
        settings.value().baseline = file.parent_path() / *settings.value().baseline;
    return settings;
}

Result<Settings> settings_from_file(const std::filesystem::path& path, std::vector<std::string>* warnings) {
    Result<std::string> text = read_text_file(path);
    if (!text.ok()) return std::move(text).error();
    std::vector<std::string> found;
    Result<Settings> settings = settings_from_toml(text.value(), &found);
    if (!settings.ok()) return std::move(settings).error().wrap(path_text(path));
    if (warnings != nullptr) {
        for (const std::string& warning : found) warnings->push_back(path_text(path) + ": " + warning);
    }
    return relative_to_file(std::move(settings), path);
}

Result<Settings> read_settings(const std::filesystem::path& folder,
                               const std::optional<std::filesystem::path>& explicit_file,
                               std::vector<std::string>* warnings) {
    if (explicit_file) return settings_from_file(*explicit_file, warnings);

    const std::filesystem::path dedicated = folder / "vestigo.toml";
    if (is_regular_file_followed(dedicated)) return settings_from_file(dedicated, warnings);

    const std::filesystem::path pyproject = folder / "pyproject.toml";
    if (is_regular_file_followed(pyproject)) {
        // A pyproject.toml belongs to the whole project; it is ours when its parsed
        // document has a tool.vestigo entry, however that is written. One that never
        // names the tool is not read further; one that does must be readable and valid.
        Result<std::string> text = read_text_file(pyproject);
        if (!text.ok()) return std::move(text).error();
        if (text.value().find("vestigo") == std::string::npos) return Settings{};
        Result<bool> ours = has_vestigo_table(text.value());
        if (!ours.ok()) return std::move(ours).error().wrap(path_text(pyproject));
        if (ours.value()) return settings_from_file(pyproject, warnings);
    }
    return Settings{};
}

}  // namespace

Result<Settings> load_settings(const std::filesystem::path& folder,
                               const std::optional<std::filesystem::path>& explicit_file,
                               std::vector<std::string>* warnings) {
    Result<Settings> settings = read_settings(folder, explicit_file, warnings);
    if (!settings.ok()) return settings;
    if (Status checked = check_python_paths(settings.value(), folder); !checked.ok()) {
        return std::move(checked).error();
    }
    return settings;
}

}  // namespace vestigo

#include "config/settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

#include "config/settings_toml.h"

namespace vestigo {
namespace {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Reads a whole settings file as UTF-8. The error carries only the system's or the
// decoder's own text: the user named the file or it has a fixed name in the folder.
Result<std::string> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error(std::generic_category().message(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return Error(std::generic_category().message(saved));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!is_valid_utf8(text)) return Error("stream did not contain valid UTF-8");
    return text;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);  // follows links; errors mean "no"
}

Result<Settings> settings_from_file(const std::filesystem::path& path) {
    Result<std::string> text = read_text_file(path);
    if (!text.ok()) return std::move(text).error();
    return settings_from_toml(text.value());
}

}  // namespace

Result<Settings> load_settings(const std::filesystem::path& folder,
                               const std::optional<std::filesystem::path>& explicit_file) {
    if (explicit_file) return settings_from_file(*explicit_file);

    const std::filesystem::path dedicated = folder / "vestigo.toml";
    if (is_regular_file_followed(dedicated)) return settings_from_file(dedicated);

    const std::filesystem::path pyproject = folder / "pyproject.toml";
    if (is_regular_file_followed(pyproject)) {
        // A pyproject.toml belongs to the whole project; it is ours only when it names our
        // table, and one that cannot even be read is somebody else's problem.
        Result<std::string> text = read_text_file(pyproject);
        if (text.ok() && text.value().find("[tool.vestigo]") != std::string::npos)
            return settings_from_toml(text.value());
    }
    return Settings{};
}

}  // namespace vestigo

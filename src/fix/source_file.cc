#include "fix/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/limits.h"

namespace vestigo {

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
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
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (n - i < length) return false;
        const unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the run.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error(std::generic_category().message(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        int failure = errno;
        ::close(fd);
        return Error(std::generic_category().message(failure));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error("not a regular file");
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            int failure = errno;
            ::close(fd);
            return Error(std::generic_category().message(failure));
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Analysis never accepts more, so a bigger file cannot be the analysed one.
        if (bytes.size() > MAX_FILE_BYTES) {
            ::close(fd);
            return Error("file is larger than " + std::to_string(MAX_FILE_BYTES) + " bytes");
        }
    }
    ::close(fd);
    if (!is_valid_utf8(bytes)) return Error("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace vestigo

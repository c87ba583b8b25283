#include "fix/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/limits.h"
#include "base/file_system.h"
#include "base/utf8.h"

namespace vestigo {

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the run.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error(system_reason(errno));
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        int failure = errno;
        ::close(fd);
        return Error(system_reason(failure));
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
            return Error(system_reason(failure));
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

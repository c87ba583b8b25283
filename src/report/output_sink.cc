#include "report/output_sink.h"

#include <cerrno>
#include <cstring>

namespace vestigo {
namespace {

// Large enough that stdio sees few calls, small enough that a report is never held whole.
constexpr std::size_t BUFFER_BYTES = 64 * 1024;

int current_error() { return errno != 0 ? errno : EIO; }

}  // namespace

void OutputSink::write(std::string_view bytes) {
    if (error_ != 0) return;
    if (buffer_.empty() && bytes.size() >= BUFFER_BYTES) {
        // Already a large block: no point copying it first.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) error_ = current_error();
        return;
    }
    buffer_.append(bytes);
    if (buffer_.size() >= BUFFER_BYTES) drain();
}

void OutputSink::drain() {
    if (error_ != 0 || buffer_.empty()) return;
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) error_ = current_error();
    buffer_.clear();
}

Status OutputSink::finish() {
    drain();
    if (error_ == 0) {
        errno = 0;
        if (std::fflush(out_) != 0 || std::ferror(out_)) error_ = current_error();
    }
    if (error_ != 0) return Error(std::strerror(error_)).wrap("cannot write report");
    return ok_status();
}

}  // namespace vestigo

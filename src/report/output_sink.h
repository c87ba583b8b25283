#pragma once
// Report bytes go through one small buffer into a stdio stream. The first failed write is
// remembered and everything after it is dropped, so a writer can emit its whole document
// without checking each call and still return the first error.

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vestigo {

/// Buffered writer onto `out` that records the first write error and then stops writing.
class OutputSink {
public:
    explicit OutputSink(std::FILE* out) : out_(out) {}
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    /// Appends `bytes`; hands a full buffer to the stream.
    void write(std::string_view bytes);
    /// True once any write has failed.
    bool failed() const { return error_ != 0; }
    /// Writes what is buffered and flushes the stream. Returns the first write error as
    /// "cannot write report: <reason>".
    Status finish();

private:
    void drain();

    std::FILE* out_;
    std::string buffer_;
    int error_ = 0;
};

}  // namespace vestigo

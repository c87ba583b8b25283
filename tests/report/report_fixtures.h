#pragma once
// Helpers shared by the report tests: findings built by hand and a way to capture what a
// writer puts on a stdio stream.

#include <cstdio>
#include <string>

#include "finding/finding.h"
#include "report/write_report.h"

namespace vestigo::testing {

/// A finding with the derived fields (code, message, id) filled in as the analysis would;
/// its span is 7..42.
inline Finding make_finding(DefinitionKind kind, std::string name, std::string qualname, std::string path,
                            Range range, std::uint8_t confidence) {
    static constexpr const char* CODES[] = {"DC001", "DC002", "DC004", "DC003"};
    Finding f;
    f.kind = kind;
    f.qualname = std::move(qualname);
    f.code = CODES[static_cast<int>(kind)];
    f.name = std::move(name);
    f.path = std::move(path);
    f.range = range;
    f.confidence = confidence;
    f.fixable = true;
    f.content_hash = std::string(64, 'f');
    f.span_start = 7;
    f.span_end = 42;
    return f;
}

struct Captured {
    Status status;
    std::string text;
};

/// Runs write_report into a temporary file and returns its status and the bytes written.
inline Captured capture_report(const Report& report, OutputFormat format) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return {Error("tmpfile failed"), ""};
    Status status = write_report(report, format, file);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return {std::move(status), std::move(text)};
}

}  // namespace vestigo::testing

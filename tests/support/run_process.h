#pragma once
// Runs a program to completion and captures what it wrote, for tests that drive the built
// executable the way a user would.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vestigo {

struct ProcessResult {
    int exit_code = -1;   // the status passed to exit(); -1 when the process did not exit normally
    int term_signal = 0;  // the signal that ended the process, 0 when it exited
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

/// Runs argv[0] (looked up on PATH when it has no "/") with the arguments argv[1..], in
/// `cwd` when it is not empty, with standard input from /dev/null. Waits for the process
/// to end. When it cannot be started, exit_code is -1 and `err` says why.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});

/// run_process with the built vestigo executable as argv[0].
ProcessResult run_vestigo(const std::vector<std::string>& args, const std::filesystem::path& cwd = {});

/// run_vestigo as a user whom file permissions stop: the superuser runs it as "nobody"
/// (what it reads must then be open to others), anyone else as themselves. Nothing when
/// the superuser cannot drop its rights here.
std::optional<ProcessResult> run_vestigo_unprivileged(const std::vector<std::string>& args,
                                                      const std::filesystem::path& cwd = {});

}  // namespace vestigo

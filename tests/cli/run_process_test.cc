/*
 * Starts small shell commands through run_process and checks what it reports: exit code, signal,
 * both output streams, and a program that cannot be started.
 */
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vestigo {
namespace {

TEST(RunProcess, SeparatesStreamsAndReportsExitCode) {
    ProcessResult r = run_process({"sh", "-c", "printf 'a\\n'; printf 'b' >&2; exit 3"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_EQ(r.out, "a\n");
    EXPECT_EQ(r.err, "b");
}

TEST(RunProcess, DrainsLargeOutputOnBothStreams) {
    // Far beyond a pipe buffer on each stream: reading only one would deadlock.
    ProcessResult r = run_process(
        {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero | tr '\\0' y >&2"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(300000, 'x'));
    EXPECT_EQ(r.err, std::string(300000, 'y'));
}

TEST(RunProcess, RunsInGivenDirectoryWithEmptyInput) {
    // wc -c finishes when its input ends, so the 0 shows that the child gets an empty input
    // instead of waiting on the test's own.
    ProcessResult r = run_process({"sh", "-c", "pwd; wc -c"}, "/");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "/\n0\n");
}

TEST(RunProcess, ReportsSignalAndStartFailure) {
    // $$ is the shell itself, so the direct child dies from the signal. The exit code is then -1,
    // as it is when the start fails; term_signal holds the signal.
    ProcessResult killed = run_process({"sh", "-c", "kill -TERM $$"});
    EXPECT_EQ(killed.exit_code, -1);
    EXPECT_EQ(killed.term_signal, SIGTERM);

    ProcessResult missing = run_process({"/nonexistent/program"});
    EXPECT_EQ(missing.exit_code, -1);
    EXPECT_NE(missing.err.find("cannot start /nonexistent/program"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vestigo

/*
 * Starts a child with posix_spawnp, collects its two output streams through pipes and turns its
 * end into a ProcessResult. The order matters: the parent closes its write ends, drains both pipes
 * to their end, and only then waits for the child. Failures on the way come back as a result with
 * a message in `err`, not as exceptions. The vestigo helpers only build an argument list and go
 * through the same path.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// POSIX leaves this declaration to the program. Passing environ on gives the child the test's own
// environment.
extern char** environ;

namespace vestigo {
namespace {

// Owns a file descriptor; closes it once.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    // Setting -1 keeps the destructor from closing the number again, when it may already belong to
    // another file.
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    // Close-on-exec keeps the original descriptors out of children. Tests start processes from
    // several threads, and a write end inherited by an unrelated child would hold off end of file
    // until that child ended.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end.fd = fds[0];
    write_end.fd = fds[1];
    return true;
}

// exit_code keeps its default of -1, which tells callers that there was no normal exit.
ProcessResult failed(const char* what, int error) {
    ProcessResult result;
    result.err = std::string(what) + ": " + std::strerror(error);
    return result;
}

// Reads both pipes until both are closed; polling both keeps a child that fills one
// pipe's buffer from blocking while we wait on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP,
            // and the read returning 0 is what marks it finished.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
    if (argv.empty()) return failed("run_process", EINVAL);
    Fd out_read, out_write, err_read, err_write;
    if (!make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return failed("pipe", errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 do not have close-on-exec set, so descriptors 1 and 2 survive into
    // the program while the pipe's originals close.
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
    // File actions run before the program is executed, so a relative argv[0] containing "/" is
    // looked up from `cwd`.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    // The child starts with default signal dispositions, whatever the test process ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    // The signal set has no effect without this flag. Ignored signals would otherwise stay ignored
    // across exec.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    // The pointers refer to the strings in `argv`, which outlive the call. The cast only fits the
    // C signature; the strings are not modified.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // The error number is the return value, so errno is not consulted.
    int spawn_error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawn_error != 0) return failed(("cannot start " + argv[0]).c_str(), spawn_error);

    // While the parent holds a write end, its pipe never reports end of file and drain would wait
    // forever.
    out_write.reset();
    err_write.reset();
    ProcessResult result;
    // Draining comes before waitpid because a child blocked on a full pipe would never exit.
    drain(out_read.fd, err_read.fd, result.out, result.err);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return failed("waitpid", errno);
    }
    // An exit with status 3 gives exit_code 3 and term_signal 0; a kill by signal 9 leaves
    // exit_code at -1 and sets term_signal to 9.
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.term_signal = WTERMSIG(status);
    }
    return result;
}

ProcessResult run_vestigo(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::vector<std::string> argv{VESTIGO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, cwd);
}

std::optional<ProcessResult> run_vestigo_unprivileged(const std::vector<std::string>& args,
                                                      const std::filesystem::path& cwd) {
    if (::geteuid() != 0) return run_vestigo(args, cwd);
    // setpriv (util-linux) drops to "nobody" for the one run; without it there is no way.
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", VESTIGO_BINARY};
    // The trial run uses the same prefix as the real one, so a missing setpriv, a refused change
    // of user or a binary that "nobody" cannot execute gives nullopt instead of looking like a
    // vestigo failure.
    const ProcessResult probe = run_process({argv[0], argv[1], argv[2], argv[3], argv[4], "--version"});
    if (probe.exit_code != 0) return std::nullopt;
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, cwd);
}

}  // namespace vestigo

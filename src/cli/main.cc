#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/allocator_tuning.h"
#include "cli/dispatch.h"

int main(int argc, char** argv) {
    // A reader that goes away (`vestigo find | head`) must show up as a failed write, not
    // end the process silently.
    std::signal(SIGPIPE, SIG_IGN);
    vestigo::tune_allocator_for_batch_work();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return vestigo::run_main(args, stdout, stderr);
}

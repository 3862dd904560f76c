// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliInterrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace quillor::cli {
namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted = true;
}

// The commands that watch the flag from their first instruction. The
// command is the first argument after the program's own options ("--json",
// "--"), as main reads it.
bool handlesInterrupts(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i + 1 < argc && std::strcmp(argv[i + 1], "convert") == 0;
        if (argv[i][0] != '-')
            return std::strcmp(argv[i], "convert") == 0;
    }
    return false;
}

} // namespace

void InstallInterruptHandling(int argc, char **argv)
{
    if (!handlesInterrupts(argc, argv))
        return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A signal that came before this point (blocked by whoever started us)
    // is taken now, by the handler.
    sigset_t ours;
    sigemptyset(&ours);
    sigaddset(&ours, SIGINT);
    sigaddset(&ours, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

bool InterruptRequested()
{
    return g_interrupted;
}

} // namespace quillor::cli

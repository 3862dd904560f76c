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

// The commands that watch the flag from their first instruction.
bool handlesInterrupts(const char *command)
{
    return std::strcmp(command, "convert") == 0;
}

} // namespace

void InstallInterruptHandling(int argc, char **argv)
{
    if (argc < 2 || !handlesInterrupts(argv[1]))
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

// Linux: SIGINT is the console interrupt. A broken pipe is not fatal here:
// writes report it as an error, which the output layer ignores.
#include "platform/interrupt.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int interruptExitStatus = 2;

volatile std::sig_atomic_t writing = 0;
volatile std::sig_atomic_t held = 0;

void onInterrupt(int)
{
    if (writing) {
        held = 1;
        // If the write had not yet begun it may now block on a reader that
        // never reads; the alarm breaks it off a moment later.
        alarm(1);
        return;
    }
    _exit(interruptExitStatus);
}

void onAlarm(int) {}

// Platform start-up: runs before main.
[[gnu::constructor]] void installInterruptHandler()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked write returns, so a held interrupt is not stuck behind it
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onAlarm;
    sigaction(SIGALRM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace

void beginWholeWrite()
{
    writing = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool interruptHeld()
{
    return held != 0;
}

void endWholeWrite()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (held) _exit(interruptExitStatus);
}

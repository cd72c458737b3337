/*
 * On Linux, traces fib by handling SIGTRAP. Each trap passes the saved instruction and stack
 * pointers to recordStep and re-arms the trap flag in the saved context until tracing stops. The
 * previous SIGTRAP handler is put back afterwards.
 */
#include "tests/fibstorm/call_trace.h"

#include <csignal>
#include <ucontext.h>

#include "fibstorm/fib.h"

namespace {

// Bit 8 of RFLAGS is the x86 trap flag.
constexpr greg_t trapFlag = 0x100;

void onTrap(int, siginfo_t*, void* context)
{
    auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    recordStep(static_cast<std::uintptr_t>(registers[REG_RIP]), static_cast<std::uintptr_t>(registers[REG_RSP]));
    // Setting the flag in the saved context makes the next instruction trap again after return.
    // Clearing it ends stepping.
    if (tracing())
        registers[REG_EFL] |= trapFlag;
    else
        registers[REG_EFL] &= ~trapFlag;
}

// Sets the trap flag; clear of the red zone, which pushfq would overwrite.
[[gnu::noinline]] void setTrapFlag()
{
    asm volatile("add $-128, %%rsp\n\tpushfq\n\torq $0x100, (%%rsp)\n\tpopfq\n\tsub $-128, %%rsp" ::: "cc", "memory");
}

} // namespace

std::int64_t runTraced(std::int64_t n)
{
    struct sigaction action = {};
    action.sa_sigaction = onTrap;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    // The earlier action is saved so it can be restored once fib has returned.
    sigaction(SIGTRAP, &action, &previous);

    setTrapFlag();
    const std::int64_t result = fib(n);
    stopTracing();

    sigaction(SIGTRAP, &previous, nullptr);
    return result;
}

/*
 * On Windows, traces fib with a vectored exception handler that receives each single-step
 * exception. It records the step and keeps or clears the trap flag in the saved context.
 */
#include "tests/fibstorm/call_trace.h"

#include <windows.h>

#include "fibstorm/fib.h"

namespace {

constexpr DWORD trapFlag = 0x100;

LONG CALLBACK onException(EXCEPTION_POINTERS* exception)
{
    // Other exceptions go on to the next handler.
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT& context = *exception->ContextRecord;
    recordStep(context.Rip, context.Rsp);
    if (tracing())
        context.EFlags |= trapFlag;
    else
        context.EFlags &= ~trapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The Windows x64 ABI has no red zone, so pushfq can write below the stack pointer directly.
[[gnu::noinline]] void setTrapFlag()
{
    asm volatile("pushfq\n\torq $0x100, (%%rsp)\n\tpopfq" ::: "cc", "memory");
}

} // namespace

std::int64_t runTraced(std::int64_t n)
{
    // A first argument of 1 puts this handler ahead of the ones already registered.
    void* handler = AddVectoredExceptionHandler(1, onException);
    setTrapFlag();
    const std::int64_t result = fib(n);
    stopTracing();
    RemoveVectoredExceptionHandler(handler);
    return result;
}

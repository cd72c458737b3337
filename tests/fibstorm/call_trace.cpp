#include "tests/fibstorm/call_trace.h"

#include <atomic>

#include "fibstorm/fib.h"

namespace {

constexpr std::size_t maxNesting = 1 << 16;

// Written by the trap handler, on the traced thread, one step at a time.
struct TraceState {
    std::atomic<bool> active{false};
    std::uintptr_t entry = 0;
    std::uint64_t calls = 0;
    std::size_t nesting = 0;
    std::size_t deepestNesting = 0;
    std::uintptr_t frameBytes = 0;
    std::uintptr_t entryStack[maxNesting] = {}; // stack pointer at each open call's entry
};

TraceState state;

} // namespace

bool tracing()
{
    return state.active.load(std::memory_order_relaxed);
}

void stopTracing()
{
    state.active = false;
}

// At fib's first instruction the stack pointer tells which calls are still
// open: those entered higher up the stack. A sibling call enters at the same
// height as the one that returned before it.
void recordStep(std::uintptr_t instruction, std::uintptr_t stack)
{
    if (instruction != state.entry) return;
    while (state.nesting > 0 && state.entryStack[state.nesting - 1] <= stack) --state.nesting;
    if (state.nesting == maxNesting) return;
    state.entryStack[state.nesting++] = stack;
    ++state.calls;
    if (state.nesting > state.deepestNesting) state.deepestNesting = state.nesting;
    if (state.nesting == 2 && state.frameBytes == 0) state.frameBytes = state.entryStack[0] - state.entryStack[1];
}

CallTrace traceFib(std::int64_t n)
{
    state.calls = 0;
    state.nesting = 0;
    state.deepestNesting = 0;
    state.frameBytes = 0;
    state.entry = reinterpret_cast<std::uintptr_t>(&fib);
    state.active = true;
    const std::int64_t result = runTraced(n);
    return {result, state.calls, state.deepestNesting, state.frameBytes};
}

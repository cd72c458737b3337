// Runs fib step by step on the processor (the trap flag) and watches its
// entry point: how often it is called, how deep the calls nest and how much
// stack one nested call takes. The machine code traced is the program's own.
#pragma once

#include <cstddef>
#include <cstdint>

struct CallTrace {
    std::int64_t result = 0;
    std::uint64_t calls = 0;
    std::size_t deepestNesting = 0;
    std::uintptr_t frameBytes = 0; // stack between two nested entries; 0 if none nested
};

CallTrace traceFib(std::int64_t n);

// Shared with the system halves below.
void recordStep(std::uintptr_t instruction, std::uintptr_t stack);
bool tracing();
void stopTracing(); // the next step clears the trap flag

// Per system: installs the trap handler, runs fib(n) with the trap flag set
// and clears it afterwards.
std::int64_t runTraced(std::int64_t n);

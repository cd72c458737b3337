#pragma once

#include <cstddef>
#include <cstdint>

// The Fibonacci number of n by naive double recursion: 1 for every n <= 2,
// otherwise fib(n - 1) + fib(n - 2), added modulo 2^64. Every call with
// n > 2 makes exactly these two calls, the first one first, so a call on n
// nests n - 1 calls deep and runs 2 * F(n) - 1 calls in all.
//
// The recursion is the program's load, so it must survive optimisation:
// noipa keeps it from being inlined into itself, specialised or found pure
// (its result is dropped). It uses the System V calling convention on every
// target: without the 32 bytes of home space that Win64 calls reserve, a
// nested call takes 32 bytes of stack on Windows as on Linux.
[[gnu::noipa, gnu::sysv_abi]] std::int64_t fib(std::int64_t n);

// Two's-complement addition of 64 bits: wraps, never traps or saturates.
constexpr std::int64_t addWrapping(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// Stack of one task: fib(10000) nests 9,999 calls of 32 bytes (measured on
// both targets by the tests), 320 KB; the rest is room to spare. Committed
// only as the recursion touches it.
constexpr std::size_t taskStackBytes = 512 * 1024;

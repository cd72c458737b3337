// fibstorm: keeps every processor busy with 100 tasks that each compute
// fib(10000) by naive recursion, a computation that never ends in practice.
// It writes nothing; Ctrl+C ends it with exit status 2.
#include <cstdint>

#include "fibstorm/fib.h"
#include "platform/tasks.h"
#include "platform/wait_counter.h"

std::int64_t fib(std::int64_t n)
{
    if (n <= 2) return 1;
    const std::int64_t first = fib(n - 1);
    std::int64_t second = fib(n - 2);
    // An empty barrier between the second call and the sum: without it the
    // compiler turns the second call into a loop around the first.
    asm("" : "+r"(second));
    return addWrapping(first, second);
}

namespace {

constexpr std::int64_t taskCount = 100;
constexpr std::int64_t argument = 10000;

void computeAndLower(WaitCounter& wg)
{
    fib(argument); // the result is dropped
    lower(wg);
}

} // namespace

int main()
{
    WaitCounter wg;
    raise(wg, taskCount);
    for (std::int64_t i = 0; i < taskCount; ++i)
        startTask(computeAndLower, wg, taskStackBytes);
    waitUntilZero(wg);
}

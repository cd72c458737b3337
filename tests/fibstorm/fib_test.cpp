#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fibstorm/fib.h"
#include "platform/tasks.h"
#include "tests/fibstorm/call_trace.h"

namespace {

TEST(Fib, Values)
{
    struct Case {
        std::int64_t n;
        std::int64_t value;
    };
    const Case cases[] = {
        {1, 1}, {2, 1}, {0, 1}, {-1, 1}, {std::numeric_limits<std::int64_t>::min(), 1},
        {3, 2}, {10, 55}, {20, 6765},
    };
    for (const Case& c : cases) EXPECT_EQ(fib(c.n), c.value) << "fib(" << c.n << ")";
}

// fib(93) itself would run for ages; its last step is F(92) + F(91), which
// leaves the signed range (F(93) = 12200160415121876738) and wraps.
TEST(Fib, SumWrapsModulo64Bits)
{
    const std::int64_t f93 = addWrapping(7540113804746346429, 4660046610375530309);
    EXPECT_LT(f93, 0);
    EXPECT_EQ(f93, static_cast<std::int64_t>(12200160415121876738u));
    EXPECT_EQ(addWrapping(std::numeric_limits<std::int64_t>::max(), 1), std::numeric_limits<std::int64_t>::min());
}

// Every call with n > 2 makes exactly two nested calls, n - 1 first: a call
// on n runs 2 * F(n) - 1 calls and nests n - 1 deep (1 for n <= 2).
TEST(Fib, ShippedRecursionIsNaive)
{
    struct Case {
        std::int64_t n;
        std::uint64_t calls;
        std::size_t deepestNesting;
    };
    const Case cases[] = {{-5, 1, 1}, {2, 1, 1}, {3, 3, 2}, {10, 109, 9}, {16, 1973, 15}};
    for (const Case& c : cases) {
        const CallTrace trace = traceFib(c.n);
        EXPECT_EQ(trace.result, fib(c.n)) << "n = " << c.n;
        EXPECT_EQ(trace.calls, c.calls) << "n = " << c.n;
        EXPECT_EQ(trace.deepestNesting, c.deepestNesting) << "n = " << c.n;
    }
}

// A task nests 9,999 calls deep. Its stack holds them, with room for the
// thread's own start-up frames.
TEST(Fib, TaskStackHoldsTheDeepestNesting)
{
    constexpr std::uintptr_t roomForThreadStart = 64 * 1024;
    const CallTrace trace = traceFib(10);
    ASSERT_GT(trace.frameBytes, 0u);
    std::printf("one nested call of fib takes %zu bytes of stack\n", static_cast<std::size_t>(trace.frameBytes));
    EXPECT_LE(9999 * trace.frameBytes + roomForThreadStart, taskStackBytes);
}

void lowerOnce(WaitCounter& counter)
{
    lower(counter);
}

TEST(Tasks, StartedTasksRunAndLowerTheCounter)
{
    WaitCounter counter;
    raise(counter, 10);
    for (int i = 0; i < 10; ++i) startTask(lowerOnce, counter, taskStackBytes);
    waitUntilZero(counter);
    EXPECT_EQ(counter.count, 0);
}

} // namespace

/*
 * Tests WaitCounter through raise, lower and waitUntilZero: a wait at zero returns at once, and a
 * waiter blocked at a raised count goes on only after the last lower.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/wait_counter.h"

namespace {

TEST(WaitCounter, WaitAtZeroReturnsAtOnce)
{
    WaitCounter counter;
    waitUntilZero(counter);
    raise(counter, 1);
    lower(counter);
    waitUntilZero(counter);
}

TEST(WaitCounter, ManyThreadsLowerAtOnceAndTheWaiterGoesOnOnlyAtZero)
{
    constexpr int lowerers = 100;
    WaitCounter counter;
    raise(counter, lowerers);

    std::atomic<bool> released{false};
    std::thread waiter([&] {
        waitUntilZero(counter);
        released = true;
    });

    // All 99 threads spin until go is set, so their lowers come close together.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < lowerers - 1; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            lower(counter);
        });
    go = true;
    for (std::thread& t : threads) t.join();

    // The pause gives a waiter that woke too early time to set released.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released) << "released with the count at 1";
    // The hundredth lower brings the count to zero and must free the waiter.
    lower(counter);
    waiter.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(counter.count, 0);
}

} // namespace

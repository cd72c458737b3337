// A counter that one flow raises and others lower, and that a flow can wait
// on, blocked and using no processor, until it reaches zero.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct WaitCounter {
    std::mutex lock;
    std::condition_variable reachedZero;
    std::int64_t count = 0;
};

void raise(WaitCounter& counter, std::int64_t amount);

// Safe from any number of threads at once; must not take the count below 0.
void lower(WaitCounter& counter);

void waitUntilZero(WaitCounter& counter);

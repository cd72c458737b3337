/*
 * A count guarded by a mutex: raise adds, lower subtracts one and wakes every waiter at zero, and
 * waitUntilZero sleeps until it finds the count at zero.
 */
#include "platform/wait_counter.h"

void raise(WaitCounter& counter, std::int64_t amount)
{
    std::lock_guard<std::mutex> guard(counter.lock);
    counter.count += amount;
}

void lower(WaitCounter& counter)
{
    std::lock_guard<std::mutex> guard(counter.lock);
    if (--counter.count == 0)
        counter.reachedZero.notify_all();
}

void waitUntilZero(WaitCounter& counter)
{
    std::unique_lock<std::mutex> guard(counter.lock);
    counter.reachedZero.wait(guard, [&counter] { return counter.count == 0; });
}

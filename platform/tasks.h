// Concurrent tasks: each runs on an operating-system thread of its own, so
// the system time-shares all of them over the processors the process may
// run on.
#pragma once

#include <cstddef>

#include "platform/wait_counter.h"

using TaskBody = void (*)(WaitCounter& counter);

// Starts body(counter) on a new thread whose stack holds stackBytes; memory
// is committed only as the stack is touched. Returns at once, without
// waiting for the task to begin. A thread that cannot be created is a fatal
// failure of the platform: a report on standard error, exit status 2.
void startTask(TaskBody body, WaitCounter& counter, std::size_t stackBytes);

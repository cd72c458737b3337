// Windows: one system thread per task, its stack a reservation of the given
// size that the system commits page by page as the task touches it.
#include "platform/tasks.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include <windows.h>

namespace {

struct TaskStart {
    TaskBody body;
    WaitCounter* counter;
};

DWORD WINAPI runTask(void* argument)
{
    const TaskStart start = *static_cast<TaskStart*>(argument);
    delete static_cast<TaskStart*>(argument);
    start.body(*start.counter);
    return 0;
}

[[noreturn]] void failFatally(const char* what, DWORD code)
{
    std::fprintf(stderr, "cannot start a task: %s: system error %lu\n", what, static_cast<unsigned long>(code));
    std::fflush(stderr);
    ExitProcess(2);
}

} // namespace

void startTask(TaskBody body, WaitCounter& counter, std::size_t stackBytes)
{
    auto* start = new (std::nothrow) TaskStart{body, &counter};
    if (!start) failFatally("task record", ERROR_NOT_ENOUGH_MEMORY);
    const HANDLE thread = CreateThread(nullptr, stackBytes, runTask, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) failFatally("thread", GetLastError());
    CloseHandle(thread);
}

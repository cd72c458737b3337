// Linux: one POSIX thread per task, detached, with an explicit stack size.
#include "platform/tasks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace {

// Passed on the heap from startTask to the new thread, which copies it and then deletes it.
struct TaskStart {
    TaskBody body;
    WaitCounter* counter;
};

void* runTask(void* argument)
{
    // The copy is taken before the delete, so body and counter stay usable after the record is
    // freed.
    const TaskStart start = *static_cast<TaskStart*>(argument);
    delete static_cast<TaskStart*>(argument);
    start.body(*start.counter);
    return nullptr;
}

[[noreturn]] void failFatally(const char* what, int code)
{
    std::fprintf(stderr, "cannot start a task: %s: %s\n", what, std::strerror(code));
    _exit(2);
}

} // namespace

void startTask(TaskBody body, WaitCounter& counter, std::size_t stackBytes)
{
    auto* start = new (std::nothrow) TaskStart{body, &counter};
    if (!start) failFatally("task record", ENOMEM);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // A size below the system's minimum stack is refused here, and the refusal is fatal.
    if (const int code = pthread_attr_setstacksize(&attributes, stackBytes)) failFatally("stack size", code);
    pthread_t thread;
    const int code = pthread_create(&thread, &attributes, runTask, start);
    // The attributes are only read at creation, so destroying them before the check does not
    // affect the running thread.
    pthread_attr_destroy(&attributes);
    if (code) failFatally("thread", code);
}

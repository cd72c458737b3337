// Windows: the console control handler. Ctrl+C and Ctrl+Break end the process
// with exit status 2; every other event is declined, so the system's default
// handling ends the process then.
#include "platform/interrupt.h"

#include <atomic>

#include <windows.h>

namespace {

constexpr UINT interruptExitStatus = 2;
constexpr ULONGLONG longestWaitForWriteMs = 2000;

std::atomic<bool> writing{false};
std::atomic<bool> held{false};

// Runs on a thread of the system's. A write in progress ends the process
// itself when it is over; the handler gives it a moment, but does not wait
// on an output that never drains.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    held = true;
    const ULONGLONG deadline = GetTickCount64() + longestWaitForWriteMs;
    while (writing && GetTickCount64() < deadline) Sleep(1);
    ExitProcess(interruptExitStatus);
}

// Platform start-up: installed before main.
const bool handlerInstalled = SetConsoleCtrlHandler(onConsoleEvent, TRUE);

} // namespace

void beginWholeWrite()
{
    writing = true;
    if (held) ExitProcess(interruptExitStatus); // no new write once interrupted
}

bool interruptHeld()
{
    return held;
}

void endWholeWrite()
{
    writing = false;
    if (held) ExitProcess(interruptExitStatus);
}

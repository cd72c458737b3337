// Windows: standard output is the process's standard output handle, taken
// once at start-up; a console gets UTF-16 through WriteConsoleW, anything else
// (file, pipe, null device) gets the UTF-8 bytes unchanged through WriteFile.
#include "platform/output.h"

#include <string>

#include <windows.h>

#include "platform/interrupt.h"

namespace {

struct StandardOutput {
    HANDLE handle;
    bool console;
};

StandardOutput takeStandardOutput()
{
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    const bool console = handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
    return {handle, console};
}

// Platform start-up: the handle and its kind are settled before main.
const StandardOutput standardOutput = takeStandardOutput();

// Writes can be shorter than asked: the rest follows until all is out or a
// call fails (or makes no progress, which would otherwise never end).
void writeBytes(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

void writeConsole(HANDLE handle, std::string_view bytes)
{
    if (bytes.empty()) return;
    const int byteCount = static_cast<int>(bytes.size());
    const int unitCount = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), byteCount, nullptr, 0);
    if (unitCount <= 0) return;
    std::wstring units(static_cast<std::size_t>(unitCount), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), byteCount, units.data(), unitCount);

    std::wstring_view rest = units;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0)
            return;
        rest.remove_prefix(written);
    }
}

} // namespace

void writeOutput(std::string_view bytes)
{
    beginWholeWrite();
    if (standardOutput.console)
        writeConsole(standardOutput.handle, bytes);
    else
        writeBytes(standardOutput.handle, bytes);
    endWholeWrite();
}

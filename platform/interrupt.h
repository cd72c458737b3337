// Console interrupt: Ctrl+C (and Ctrl+Break on Windows) ends the process at
// once with exit status 2. The platform's start-up code installs the handler
// before main runs; other console events keep the system's default handling.
#pragma once

// An output write that must not be cut marks its span with these two calls:
// an interrupt arriving in between is held back until endWholeWrite, which
// then ends the process.
void beginWholeWrite();
void endWholeWrite();

// True once an interrupt has been held back during the current write.
bool interruptHeld();

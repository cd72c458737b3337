// The process's standard output, taken once when the process starts.
#pragma once

#include <string_view>

// Hands bytes (UTF-8) to standard output in one write, continued until all
// is written or the system refuses. The outcome is not reported: a failed
// write is dropped and the caller goes on. Nothing is buffered.
// A console interrupt that comes during the write ends the process as soon
// as the write is over, so what reaches the output is whole messages only.
void writeOutput(std::string_view bytes);

// Linux: standard output is file descriptor 1, always a byte stream.
#include "platform/output.h"

#include <cerrno>
#include <unistd.h>

#include "platform/interrupt.h"

void writeOutput(std::string_view bytes)
{
    beginWholeWrite();
    const std::size_t total = bytes.size();
    while (!bytes.empty()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // Interrupted before anything of this message went out: stop here, so
        // the held interrupt ends the process without waiting on the reader.
        if (n < 0 && errno == EINTR && !(interruptHeld() && bytes.size() == total))
            continue;
        break;
    }
    endWholeWrite();
}

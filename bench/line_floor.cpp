// The least a per-line report of /proc/net/dev can do, as the yardstick for
// nettally: read the file whole, then write one line per interface, each in
// its own write. The line is the kernel's own for that interface (about as
// long as a report line); nothing is parsed, converted or escaped.
// Built by bench/nettally.sh; never shipped.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    const int fd = open("/proc/net/dev", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::size_t size = 256 * 1024;
    std::size_t used = 0;
    char* text = static_cast<char*>(std::malloc(size));
    for (;;) {
        if (used == size) text = static_cast<char*>(std::realloc(text, size *= 2));
        if (!text) return 1;
        const ssize_t n = read(fd, text + used, size - used);
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);

    const char* at = text;
    const char* const end = text + used;
    for (int header = 0; header < 2 && at != end; ++header) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        at = newline ? newline + 1 : end;
    }
    while (at != end) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* next = newline ? newline + 1 : end;
        if (write(STDOUT_FILENO, at, static_cast<std::size_t>(next - at)) < 0) {}
        at = next;
    }
}

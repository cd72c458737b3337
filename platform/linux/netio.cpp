// Linux: the counters are the kernel's, as /proc/net/dev lists them.
#include "platform/netio.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "platform/linux/proc_net_dev.h"

namespace {

constexpr const char* procNetDev = "/proc/net/dev";

Error systemError(const char* operation, int code)
{
    return Error{std::string(operation) + " " + procNetDev + ": " + std::system_category().message(code)};
}

// The whole file in as few reads as the kernel allows.
std::string readAll(int fd, std::optional<Error>& err)
{
    std::string text(64 * 1024, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t n = read(fd, text.data() + used, text.size() - used);
        if (n > 0) {
            used += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            err = systemError("read", errno);
            break;
        }
    }
    text.resize(used);
    return text;
}

} // namespace

IOCountersResult IOCountersWithContext(Context, bool pernic)
{
    if (!pernic) return {{}, Error{"only per-interface counters are provided"}};

    const int fd = open(procNetDev, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {{}, systemError("open", errno)};
    std::optional<Error> err;
    const std::string text = readAll(fd, err);
    close(fd);
    if (err) return {{}, std::move(err)};
    return parseProcNetDev(text);
}

// Linux: the counters are the kernel's, as /proc/net/dev lists them.
#include "platform/netio.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/proc_net_dev.h"

IOCountersResult IOCountersWithContext(Context, bool pernic)
{
    if (!pernic) return {{}, Error{"only per-interface counters are provided"}};

    const int fd = open("/proc/net/dev", O_RDONLY | O_CLOEXEC);
    // errno is taken at once, before another call can change it.
    if (fd < 0) return {{}, procNetDevError("open", errno)};
    // Every path out of readProcNetDev comes back here, so the descriptor is closed after success
    // and after a read or parse error alike.
    IOCountersResult result = readProcNetDev([fd](char* into, std::size_t size) { return read(fd, into, size); });
    close(fd);
    return result;
}

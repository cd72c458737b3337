// The counter query over the system's IP helper operations, which are handed
// in so that the query can run on other implementations of them.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include "platform/netio.h"

struct IpHelper {
    ULONG (WINAPI* getAdaptersAddresses)(ULONG family, ULONG flags, PVOID reserved,
                                         PIP_ADAPTER_ADDRESSES addresses, PULONG size);
    DWORD (WINAPI* getIfEntry)(PMIB_IFROW row);
};

// Lists the adapters, then reads each one's counters, in the system's order.
// The first adapter whose counters cannot be read ends the query with an
// error, and nothing read before it is kept.
IOCountersResult countersFromIpHelper(const IpHelper& ipHelper);

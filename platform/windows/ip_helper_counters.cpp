/*
 * Reads per-adapter network counters through the function table handed in as IpHelper. The adapter
 * list is fetched into a buffer that grows while the listing reports overflow and asks for more
 * bytes than it had. Then each listed adapter's interface row is read and turned into one
 * IOCountersStat. Any other listing failure, and any failed row read, returns only an error. The
 * records point into the local buffer, so they are read before the function returns, and each name
 * is copied into its own UTF-8 string.
 */
#include "platform/windows/ip_helper_counters.h"

#include <cstdint>
#include <vector>

#include "platform/windows/error_text.h"
#include "platform/windows/utf16.h"

namespace {

constexpr ULONG bothFamilies = AF_UNSPEC;
constexpr ULONG includePrefix = GAA_FLAG_INCLUDE_PREFIX;
constexpr ULONG firstBufferBytes = 15000;
constexpr std::size_t friendlyNameMaxUnits = 10000;

// Storage for the adapter list, aligned for its records.
struct AdapterBuffer {
    std::vector<std::uint64_t> words;
    PIP_ADAPTER_ADDRESSES first() { return reinterpret_cast<PIP_ADAPTER_ADDRESSES>(words.data()); }
};

void resize(AdapterBuffer& buffer, ULONG bytes)
{
    // Rounds the byte count up to whole 8-byte words and zero-fills them, so 15001 bytes become
    // 1876 words.
    buffer.words.assign((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t), 0);
}

IOCountersResult failure(const char* prefix, DWORD code)
{
    return {{}, Error{prefix + systemErrorText(code)}};
}

IOCountersStat statOf(PIP_ADAPTER_ADDRESSES adapter, const MIB_IFROW& row)
{
    IOCountersStat stat;
    // A null FriendlyName gives an empty name. A name without a NUL within 10000 units is cut
    // there.
    stat.Name = utf8FromUtf16(unitsUpTo(adapter->FriendlyName, friendlyNameMaxUnits));
    stat.BytesSent = row.dwOutOctets;
    stat.BytesRecv = row.dwInOctets;
    stat.PacketsSent = row.dwOutUcastPkts;
    stat.PacketsRecv = row.dwInUcastPkts;
    stat.Errin = row.dwInErrors;
    stat.Errout = row.dwOutErrors;
    stat.Dropin = row.dwInDiscards;
    stat.Dropout = row.dwOutDiscards;
    return stat;
}

} // namespace

IOCountersResult countersFromIpHelper(const IpHelper& ipHelper)
{
    AdapterBuffer buffer;
    ULONG size = firstBufferBytes;
    resize(buffer, size);
    for (;;) {
        // The call overwrites size with the size it needs, so the size actually handed in is kept
        // for the check below.
        const ULONG bufferBytes = size;
        const ULONG code = ipHelper.getAdaptersAddresses(bothFamilies, includePrefix, nullptr, buffer.first(), &size);
        if (code == ERROR_SUCCESS) break;
        // Retrying only when the asked size is strictly larger stops an endless loop. For example,
        // 15000 with a request of 20000 retries once at 20000, but a request of 15000 or 100
        // fails.
        if (code != ERROR_BUFFER_OVERFLOW || size <= bufferBytes)
            return failure("route ip+net: getadaptersaddresses: ", code);
        resize(buffer, size);
    }

    IOCountersResult result;
    // A success that reports zero bytes means no adapters, and the first record is never touched.
    if (size == 0) return result;
    for (PIP_ADAPTER_ADDRESSES adapter = buffer.first(); adapter; adapter = adapter->Next) {
        // Every field except dwIndex starts at zero.
        MIB_IFROW row = {};
        // An adapter with IfIndex 0 is read through its Ipv6IfIndex instead.
        row.dwIndex = adapter->IfIndex != 0 ? adapter->IfIndex : adapter->Ipv6IfIndex;
        if (const DWORD code = ipHelper.getIfEntry(&row); code != NO_ERROR)
            return failure("GetIfEntry: ", code);
        result.netIOs.push_back(statOf(adapter, row));
    }
    return result;
}

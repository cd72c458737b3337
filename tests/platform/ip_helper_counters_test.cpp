/*
 * Drives countersFromIpHelper with fake listing and row functions that read the global fake each
 * test sets up. The fakes record the sizes, families, flags and interface indexes they receive.
 * The listing writes chained IP_ADAPTER_ADDRESSES records into the caller's buffer, and the row
 * read copies each adapter's prepared MIB_IFROW. SetUp resets the fake before every test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows/error_text.h"
#include "platform/windows/ip_helper_counters.h"

namespace {

struct FakeAdapter {
    ULONG ifIndex;
    DWORD ipv6IfIndex;
    std::wstring name;
    MIB_IFROW counters; // what GetIfEntry answers for this adapter
};

// The system's side of the query, as a test sets it up.
struct FakeIpHelper {
    std::vector<FakeAdapter> adapters;
    ULONG listBytes = 0;         // size the list needs; at least the adapters' records
    ULONG forcedListCode = 0;    // when set, the listing answers this code...
    ULONG forcedListSize = 0;    // ...and hands back this size
    bool emptyList = false;      // the listing succeeds and hands back size 0
    DWORD failingRowCall = 0;    // 1-based GetIfEntry call that fails, 0 for none
    DWORD rowFailureCode = 0;

    std::vector<ULONG> sizesPassed;
    std::vector<ULONG> familiesPassed;
    std::vector<ULONG> flagsPassed;
    std::vector<DWORD> indexesRead;
    bool rowsCameZeroed = true;
    std::vector<IP_ADAPTER_ADDRESSES> records;
};

FakeIpHelper fake;

// A forced code wins, then the empty listing. Otherwise the size needed is the larger of listBytes
// and one record per adapter, and a smaller buffer gets overflow along with that size.
ULONG WINAPI fakeGetAdaptersAddresses(ULONG family, ULONG flags, PVOID, PIP_ADAPTER_ADDRESSES addresses, PULONG size)
{
    fake.sizesPassed.push_back(*size);
    fake.familiesPassed.push_back(family);
    fake.flagsPassed.push_back(flags);
    if (fake.forcedListCode != 0) {
        *size = fake.forcedListSize;
        return fake.forcedListCode;
    }
    if (fake.emptyList) {
        *size = 0;
        return ERROR_SUCCESS;
    }
    const ULONG needed = std::max<ULONG>(fake.listBytes, fake.adapters.size() * sizeof(IP_ADAPTER_ADDRESSES));
    if (*size < needed) {
        *size = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    for (std::size_t i = 0; i < fake.adapters.size(); ++i) {
        IP_ADAPTER_ADDRESSES record = {};
        record.IfIndex = fake.adapters[i].ifIndex;
        record.Ipv6IfIndex = fake.adapters[i].ipv6IfIndex;
        // The name points into the fake's own string, which stays put while the query runs.
        record.FriendlyName = fake.adapters[i].name.data();
        // Records are laid out one after another in the buffer, each Next pointing to the
        // following one, with null ending the list.
        record.Next = i + 1 < fake.adapters.size() ? addresses + i + 1 : nullptr;
        addresses[i] = record;
    }
    return ERROR_SUCCESS;
}

DWORD WINAPI fakeGetIfEntry(PMIB_IFROW row)
{
    MIB_IFROW zeroed = {};
    zeroed.dwIndex = row->dwIndex;
    // Any nonzero field besides dwIndex marks that a row was passed in unzeroed.
    if (std::memcmp(&zeroed, row, sizeof zeroed) != 0) fake.rowsCameZeroed = false;
    fake.indexesRead.push_back(row->dwIndex);
    // indexesRead has just grown, so its size is the 1-based number of this call.
    if (fake.indexesRead.size() == fake.failingRowCall) return fake.rowFailureCode;
    for (const FakeAdapter& adapter : fake.adapters)
        if ((adapter.ifIndex ? adapter.ifIndex : adapter.ipv6IfIndex) == row->dwIndex) *row = adapter.counters;
    // The copied row carries its own dwIndex, so the index asked for is put back.
    row->dwIndex = zeroed.dwIndex;
    return NO_ERROR;
}

const IpHelper fakeIpHelper{fakeGetAdaptersAddresses, fakeGetIfEntry};

// An adapter with only an IPv4 index and zero counters.
FakeAdapter adapter(ULONG ifIndex, std::wstring name)
{
    return {ifIndex, 0, std::move(name), {}};
}

class IpHelperCounters : public testing::Test {
protected:
    void SetUp() override { fake = FakeIpHelper{}; }
};

// 15000 bytes falls short of the 20000 asked for, so a second call is made at 20000. Family 0 is
// both families, and 0x10 asks for prefixes.
TEST_F(IpHelperCounters, ListsBothFamiliesWithPrefixesGrowingTheBufferToTheSizeAsked)
{
    fake.adapters = {adapter(1, L"lo")};
    fake.listBytes = 20000;
    const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
    ASSERT_FALSE(result.err);
    EXPECT_EQ(fake.sizesPassed, (std::vector<ULONG>{15000, 20000}));
    EXPECT_EQ(fake.familiesPassed, (std::vector<ULONG>{0, 0}));
    EXPECT_EQ(fake.flagsPassed, (std::vector<ULONG>{0x10, 0x10}));
    ASSERT_EQ(result.netIOs.size(), 1u);
}

TEST_F(IpHelperCounters, ListingFailureIsTheRouteErrorWithTheCodesText)
{
    struct Case {
        ULONG code;
        ULONG sizeHandedBack;
    };
    // Overflow with a size no larger than before is not retried, so every case makes exactly one
    // listing call and no row reads.
    const Case cases[] = {
        {ERROR_NOT_ENOUGH_MEMORY, 15000},
        {ERROR_NO_DATA, 0},
        {ERROR_BUFFER_OVERFLOW, 15000}, // asks for no more than it had: no retry
        {ERROR_BUFFER_OVERFLOW, 100},
    };
    for (const Case& c : cases) {
        fake = FakeIpHelper{};
        fake.forcedListCode = c.code;
        fake.forcedListSize = c.sizeHandedBack;
        const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
        ASSERT_TRUE(result.err) << c.code;
        const std::string prefix = "route ip+net: getadaptersaddresses: ";
        EXPECT_EQ(result.err->text, prefix + systemErrorText(c.code));
        // The 32-byte failure prefix and the 36-byte route prefix total 68.
        EXPECT_EQ(("get net io counters failed, err:" + prefix).size(), 68u);
        EXPECT_EQ(fake.sizesPassed.size(), 1u);
        EXPECT_TRUE(fake.indexesRead.empty());
    }
}

TEST_F(IpHelperCounters, EmptyListingIsNoInterfaceAndNoError)
{
    fake.emptyList = true;
    const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
    EXPECT_FALSE(result.err);
    EXPECT_TRUE(result.netIOs.empty());
    EXPECT_TRUE(fake.indexesRead.empty());
}

TEST_F(IpHelperCounters, EachAdapterInListOrderWithItsWidenedUnicastCounters)
{
    MIB_IFROW counters = {};
    counters.dwOutOctets = 4294967295u;
    counters.dwInOctets = 2;
    counters.dwOutUcastPkts = 3;
    counters.dwInUcastPkts = 4;
    // Non-unicast packets are left out, so these values must not show up.
    counters.dwOutNUcastPkts = 1000; // not counted
    counters.dwInNUcastPkts = 1000;
    counters.dwInErrors = 5;
    counters.dwOutErrors = 6;
    counters.dwInDiscards = 7;
    counters.dwOutDiscards = 8;
    // The second adapter has IfIndex 0 and is read through 12. The third has both, and its IfIndex
    // 9 wins, which gives the expected reads 7, 12, 9.
    fake.adapters = {
        adapter(7, L"Ethernet 2"),
        {0, 12, L"Only IPv6 \xD83D\xDE00", {}}, // surrogate pair
        {9, 12, std::wstring(L"lone \xD800 and \xDC00", 14), counters},
    };
    fake.adapters[0].counters = counters;

    const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
    ASSERT_FALSE(result.err);
    EXPECT_EQ(fake.indexesRead, (std::vector<DWORD>{7, 12, 9}));
    EXPECT_TRUE(fake.rowsCameZeroed);
    ASSERT_EQ(result.netIOs.size(), 3u);
    EXPECT_EQ(result.netIOs[0].Name, "Ethernet 2");
    EXPECT_EQ(result.netIOs[1].Name, "Only IPv6 \xF0\x9F\x98\x80");
    EXPECT_EQ(result.netIOs[2].Name, "lone \xEF\xBF\xBD and \xEF\xBF\xBD");

    const IOCountersStat& first = result.netIOs[0];
    // The largest DWORD widens unchanged.
    EXPECT_EQ(first.BytesSent, 4294967295u);
    EXPECT_EQ(first.BytesRecv, 2u);
    EXPECT_EQ(first.PacketsSent, 3u);
    EXPECT_EQ(first.PacketsRecv, 4u);
    EXPECT_EQ(first.Errin, 5u);
    EXPECT_EQ(first.Errout, 6u);
    EXPECT_EQ(first.Dropin, 7u);
    EXPECT_EQ(first.Dropout, 8u);
    // The row has no queue counters, so Fifoin and Fifoout stay 0.
    for (const IOCountersStat& stat : result.netIOs) {
        EXPECT_EQ(stat.Fifoin, 0u);
        EXPECT_EQ(stat.Fifoout, 0u);
    }
}

TEST_F(IpHelperCounters, NameStopsAtItsNulAndAfter10000Units)
{
    // The first name holds a NUL inside its five units and is read as "ab". The second has 10001
    // units and is cut to 10000.
    fake.adapters = {adapter(1, std::wstring(L"ab\0cd", 5)), adapter(2, std::wstring(10001, L'x'))};
    const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
    ASSERT_EQ(result.netIOs.size(), 2u);
    EXPECT_EQ(result.netIOs[0].Name, "ab");
    EXPECT_EQ(result.netIOs[1].Name, std::string(10000, 'x'));
}

TEST_F(IpHelperCounters, FirstRowFailureEndsTheQueryWithNothingKept)
{
    for (ULONG index = 1; index <= 5; ++index) fake.adapters.push_back(adapter(index, L"adapter"));
    // The third row read fails, which drops the two records already read and leaves adapters 4 and
    // 5 unread.
    fake.failingRowCall = 3;
    fake.rowFailureCode = ERROR_INVALID_PARAMETER;
    const IOCountersResult result = countersFromIpHelper(fakeIpHelper);
    ASSERT_TRUE(result.err);
    EXPECT_EQ(result.err->text, "GetIfEntry: " + systemErrorText(ERROR_INVALID_PARAMETER));
    // The 32-byte prefix plus 12 for "GetIfEntry: " makes 44.
    EXPECT_EQ(std::string("get net io counters failed, err:GetIfEntry: ").size(), 44u);
    EXPECT_TRUE(result.netIOs.empty());
    EXPECT_EQ(fake.indexesRead, (std::vector<DWORD>{1, 2, 3}));
}

} // namespace

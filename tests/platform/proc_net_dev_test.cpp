#include <gtest/gtest.h>

#include <string>

#include "platform/linux/proc_net_dev.h"

namespace {

const std::string header =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";

TEST(ProcNetDev, RecordsInFileOrderWithColumnsMapped)
{
    const std::string text = header
        + "    lo:  1000      10    1    2    3     4          5         6  2000      20    7    8    9    10     11          12\n"
        + "a\"b\\<\x1b\xff: 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        + "wlp2s0:0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    const IOCountersResult result = parseProcNetDev(text);
    ASSERT_FALSE(result.err);
    ASSERT_EQ(result.netIOs.size(), 3u);

    const IOCountersStat& lo = result.netIOs[0];
    EXPECT_EQ(lo.Name, "lo");
    EXPECT_EQ(lo.BytesRecv, 1000u);
    EXPECT_EQ(lo.PacketsRecv, 10u);
    EXPECT_EQ(lo.Errin, 1u);
    EXPECT_EQ(lo.Dropin, 2u);
    EXPECT_EQ(lo.Fifoin, 3u);
    EXPECT_EQ(lo.BytesSent, 2000u);
    EXPECT_EQ(lo.PacketsSent, 20u);
    EXPECT_EQ(lo.Errout, 7u);
    EXPECT_EQ(lo.Dropout, 8u);
    EXPECT_EQ(lo.Fifoout, 9u);

    EXPECT_EQ(result.netIOs[1].Name, "a\"b\\<\x1b\xff");
    EXPECT_EQ(result.netIOs[1].BytesRecv, 18446744073709551615u);
    EXPECT_EQ(result.netIOs[2].Name, "wlp2s0");
}

TEST(ProcNetDev, HeaderOnlyIsAnEmptyList)
{
    const IOCountersResult result = parseProcNetDev(header);
    EXPECT_FALSE(result.err);
    EXPECT_TRUE(result.netIOs.empty());
}

TEST(ProcNetDev, LineOfAnotherShapeIsAnErrorNamingIt)
{
    const std::string good = "eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    const char* badLines[] = {
        "eth1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",   // no colon
        ": 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n",      // no name
        "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n",     // a counter short
        "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n", // one too many
        "eth1: 1 2 3 -4 5 6 7 8 9 10 11 12 13 14 15 16\n", // signed
        "eth1: 18446744073709551616 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", // above 64 bits
    };
    for (const char* bad : badLines) {
        const IOCountersResult result = parseProcNetDev(header + good + bad);
        ASSERT_TRUE(result.err) << bad;
        EXPECT_EQ(result.err->text, "/proc/net/dev: line 4 is not an interface's counters");
        EXPECT_TRUE(result.netIOs.empty());
    }
}

} // namespace

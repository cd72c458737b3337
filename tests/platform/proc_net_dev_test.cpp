#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/proc_net_dev.h"

namespace {

const std::string header =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n";

// Reads text as the file's bytes, at most chunk bytes per read, as the
// kernel hands them out a page at a time.
IOCountersResult readInChunks(std::string_view text, std::size_t chunk)
{
    return readProcNetDev([&text, chunk](char* into, std::size_t size) -> ssize_t {
        const std::size_t n = std::min({text.size(), chunk, size});
        std::memcpy(into, text.data(), n);
        text.remove_prefix(n);
        return static_cast<ssize_t>(n);
    });
}

// Chunk sizes that cut lines everywhere, and a read of the whole text.
const std::size_t chunkSizes[] = {1, 2, 3, 7, 64, 4096, std::string::npos};

TEST(ProcNetDev, RecordsInFileOrderWithColumnsMapped)
{
    const std::string text = header
        + "    lo:  1000      10    1    2    3     4          5         6  2000      20    7    8    9    10     11          12\n"
        + "a\"b\\<\x1b\xff: 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        + "wlp2s0:0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
        + "\ttab\t:\t1\t 2 \t3 4 5 6 7 8 9 10 11 12 13 14 15 00000000000000000000016\t \n"
        + "last:0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"; // no line feed at the end
    for (const std::size_t chunk : chunkSizes) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const IOCountersResult result = readInChunks(text, chunk);
        ASSERT_FALSE(result.err) << result.err->text;
        ASSERT_EQ(result.netIOs.size(), 5u);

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
        EXPECT_EQ(result.netIOs[3].Name, "tab");
        EXPECT_EQ(result.netIOs[3].BytesRecv, 1u);
        EXPECT_EQ(result.netIOs[3].PacketsRecv, 2u);
        EXPECT_EQ(result.netIOs[3].Fifoout, 13u);
        EXPECT_EQ(result.netIOs[4].Name, "last");
    }
}

TEST(ProcNetDev, HeaderOnlyOrNothingIsAnEmptyList)
{
    for (const std::string& text : {header, std::string()}) {
        const IOCountersResult result = readInChunks(text, 4096);
        EXPECT_FALSE(result.err);
        EXPECT_TRUE(result.netIOs.empty());
    }
}

TEST(ProcNetDev, LineLongerThanTheReadBufferIsTakenWhole)
{
    const std::string text = header + "eth0:" + std::string(100000, ' ') + "7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 8\n";
    const IOCountersResult result = readInChunks(text, 4096);
    ASSERT_FALSE(result.err) << result.err->text;
    ASSERT_EQ(result.netIOs.size(), 1u);
    EXPECT_EQ(result.netIOs[0].BytesRecv, 7u);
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
        "eth1: 1 2 3 4x 5 6 7 8 9 10 11 12 13 14 15 16\n", // not a number
        "eth1: 18446744073709551616 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", // above 64 bits
        "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 99999999999999999999\n",  // 20 digits, above 64 bits
        "eth1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 x\n", // something after the counters
        "\n",                                               // empty
    };
    for (const char* bad : badLines) {
        for (const std::size_t chunk : {std::size_t{3}, std::string::npos}) {
            const IOCountersResult result = readInChunks(header + good + bad + good, chunk);
            ASSERT_TRUE(result.err) << bad;
            EXPECT_EQ(result.err->text, "/proc/net/dev: line 4 is not an interface's counters") << bad;
            EXPECT_TRUE(result.netIOs.empty());
        }
    }
}

TEST(ProcNetDev, FailedReadIsAnErrorAndAnInterruptedOneIsRepeated)
{
    const std::string text = header + "eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    int calls = 0;
    const auto readFailing = [&](int failingCall, int code) {
        calls = 0;
        std::string_view rest = text;
        return readProcNetDev([&, failingCall, code](char* into, std::size_t size) -> ssize_t {
            if (++calls == failingCall) {
                errno = code;
                return -1;
            }
            const std::size_t n = std::min({rest.size(), std::size_t{50}, size});
            std::memcpy(into, rest.data(), n);
            rest.remove_prefix(n);
            return static_cast<ssize_t>(n);
        });
    };

    IOCountersResult result = readFailing(3, EIO);
    ASSERT_TRUE(result.err);
    EXPECT_EQ(result.err->text, "read /proc/net/dev: " + std::string(std::strerror(EIO)));
    EXPECT_TRUE(result.netIOs.empty());

    result = readFailing(2, EINTR);
    ASSERT_FALSE(result.err) << result.err->text;
    ASSERT_EQ(result.netIOs.size(), 1u);
    EXPECT_EQ(result.netIOs[0].Fifoout, 13u);
}

} // namespace

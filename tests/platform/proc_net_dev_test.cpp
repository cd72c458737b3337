/*
 * Tests readProcNetDev, which takes a callback that fills a buffer the way read does (a byte
 * count, 0 at the end, or -1 with errno set) and returns either every interface's counters or one
 * error with no records. Each test feeds /proc/net/dev text through that callback, often split
 * into chunks that cut lines at every position. The tests check how columns map to fields,
 * skipping the two header lines, keeping a line that is longer than a read, error texts that name
 * the failing line, and repeating a read interrupted by EINTR. A last test compares the parser
 * with a simple reference reading over thousands of random lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <random>
#include <vector>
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
    // text is captured by reference, so each call consumes what it handed out, and once text is
    // empty the call returns 0, as read does at the end of a file.
    return readProcNetDev([&text, chunk](char* into, std::size_t size) -> ssize_t {
        // The smallest of the three bounds, so the callback never writes past size; with chunk at
        // npos only size and the remaining text limit a read.
        const std::size_t n = std::min({text.size(), chunk, size});
        std::memcpy(into, text.data(), n);
        text.remove_prefix(n);
        return static_cast<ssize_t>(n);
    });
}

// Chunk sizes that cut lines everywhere, and a read of the whole text.
const std::size_t chunkSizes[] = {1, 2, 3, 7, 64, 4096, std::string::npos};

// Every chunk size must give the same records, so a line or number split across reads must parse
// as if it came whole.
TEST(ProcNetDev, RecordsInFileOrderWithColumnsMapped)
{
    // The lines test that blanks around a name are trimmed, other name bytes are kept as they are,
    // a number may follow the colon directly, tabs count as blanks, leading zeros and trailing
    // blanks are accepted, and the last line needs no line feed.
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
        // Fields come from columns 1 to 5 and 9 to 13; in lo the ninth number, 2000, is BytesSent,
        // and frame, compressed, multicast, colls, carrier and the second compressed are dropped.
        EXPECT_EQ(lo.BytesSent, 2000u);
        EXPECT_EQ(lo.PacketsSent, 20u);
        EXPECT_EQ(lo.Errout, 7u);
        EXPECT_EQ(lo.Dropout, 8u);
        EXPECT_EQ(lo.Fifoout, 9u);

        EXPECT_EQ(result.netIOs[1].Name, "a\"b\\<\x1b\xff");
        // 2^64 - 1, the largest value that still fits.
        EXPECT_EQ(result.netIOs[1].BytesRecv, 18446744073709551615u);
        EXPECT_EQ(result.netIOs[2].Name, "wlp2s0");
        EXPECT_EQ(result.netIOs[3].Name, "tab");
        EXPECT_EQ(result.netIOs[3].BytesRecv, 1u);
        EXPECT_EQ(result.netIOs[3].PacketsRecv, 2u);
        // The thirteenth number, 13, lands in Fifoout, the last field taken.
        EXPECT_EQ(result.netIOs[3].Fifoout, 13u);
        EXPECT_EQ(result.netIOs[4].Name, "last");
    }
}

// An empty input, even with no header, is not an error.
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
    // 100000 blanks put the counters far past a 4096-byte read, so the line has to be held across
    // about 25 reads.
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
            // The bad line sits between two good ones; the expected empty list shows that a parsed
            // good line is discarded once a later line fails.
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
    // Each call resets calls and rest, hands out 50 bytes per read, and fails only on call number
    // failingCall; rest is not advanced on the failing call, so a repeated read resumes at the
    // same byte.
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

    // The third read fails partway through the text, and the error text joins the path with
    // strerror of the errno.
    IOCountersResult result = readFailing(3, EIO);
    ASSERT_TRUE(result.err);
    EXPECT_EQ(result.err->text, "read /proc/net/dev: " + std::string(std::strerror(EIO)));
    EXPECT_TRUE(result.netIOs.empty());

    // The second read is interrupted, and the whole line must still arrive, which means the read
    // was repeated rather than treated as the end.
    result = readFailing(2, EINTR);
    ASSERT_FALSE(result.err) << result.err->text;
    ASSERT_EQ(result.netIOs.size(), 1u);
    EXPECT_EQ(result.netIOs[0].Fifoout, 13u);
}

// A plain reading of one interface line, to hold the parser against: the
// name before the first colon, then blank-separated words that must all be
// numbers of at most 64 bits, sixteen of them.
std::optional<std::vector<std::uint64_t>> plainReading(std::string_view line)
{
    const std::size_t colon = line.find(':');
    // A name of only blanks, or none at all, makes the line invalid.
    if (colon == std::string_view::npos || line.substr(0, colon).find_first_not_of(" \t") == std::string_view::npos)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
        rest.remove_prefix(word.size());
        std::uint64_t value;
        // from_chars on an unsigned type rejects a sign, reports overflow above 2^64 - 1, and
        // accepts leading zeros; end must reach the word's end, so "4x" fails.
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
        numbers.push_back(value);
    }
    if (numbers.size() != 16) return std::nullopt;
    return numbers;
}

// Random lines of every width: numbers of 1 to 24 digits (leading zeros, the
// 64-bit edge, beyond it), runs of 1 to 20 blanks, now and then a tab, a
// stray byte, a number too few or too many. Numbers and blanks fall on every
// position of the parser's 16-byte blocks.
TEST(ProcNetDev, AgreesWithAPlainReadingOfRandomLines)
{
    // A fixed seed makes every run draw the same lines.
    std::mt19937 random(20261214);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    // The first still fits in 64 bits; the other two are just past the limit and far past it.
    const char* const widest[] = {"18446744073709551615", "18446744073709551616", "99999999999999999999"};
    int good = 0, bad = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string line = std::string(below(3), ' ') + "if" + std::to_string(round) + std::string(below(2), ' ') + ":";
        // One line in ten gets 15, 16 or 17 numbers, and only 16 is valid.
        const unsigned numbers = below(10) == 0 ? 15 + below(3) : 16;
        for (unsigned i = 0; i < numbers; ++i) {
            // Gaps of 1 to 20 blanks, one in fifteen made of tabs; for the first number one draw
            // in four takes one blank off, so a gap of 1 becomes 0 and the number follows the
            // colon.
            line += std::string(1 + below(20) - (i == 0 && below(4) == 0), below(15) == 0 ? '\t' : ' ');
            if (below(20) == 0) {
                line += widest[below(3)];
            } else {
                const unsigned digits = below(8) == 0 ? 1 + below(24) : 1 + below(4);
                for (unsigned d = 0; d < digits; ++d) line += static_cast<char>('0' + below(10));
            }
        }
        line += std::string(below(4), ' ');
        // One line in forty has one byte after the colon overwritten, which may turn a number bad
        // or glue two numbers into one.
        if (below(40) == 0) line[line.find(':') + 1 + below(static_cast<unsigned>(line.size() - line.find(':') - 1))] = "x-+/"[below(4)];

        const auto expected = plainReading(line);
        for (const std::size_t chunk : {std::size_t{5}, std::string::npos}) {
            const IOCountersResult result = readInChunks(header + line + "\n", chunk);
            // The parser must fail exactly where the reference reading rejects the line, at both
            // chunk sizes.
            ASSERT_EQ(!result.err, expected.has_value()) << line;
            if (!expected) continue;
            ASSERT_EQ(result.netIOs.size(), 1u);
            const IOCountersStat& stat = result.netIOs[0];
            const auto& v = *expected;
            // The ten fields must equal reference numbers 0 to 4 and 8 to 12.
            EXPECT_EQ((std::vector<std::uint64_t>{stat.BytesRecv, stat.PacketsRecv, stat.Errin, stat.Dropin, stat.Fifoin,
                                                  stat.BytesSent, stat.PacketsSent, stat.Errout, stat.Dropout, stat.Fifoout}),
                      (std::vector<std::uint64_t>{v[0], v[1], v[2], v[3], v[4], v[8], v[9], v[10], v[11], v[12]}))
                << line;
        }
        ++(expected ? good : bad);
    }
    // Both kinds came up often enough to mean something.
    EXPECT_GT(good, 1000);
    // With the seed fixed, these counts check that the random mix really produces many lines of
    // each kind.
    EXPECT_GT(bad, 500);
}

} // namespace

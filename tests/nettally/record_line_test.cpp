/*
 * Tests the JSON text that String builds from a record and the write that writeRecordLine makes
 * through the fake output. The checks cover field order and names, decimal counters, byte-by-byte
 * escaping of the name, and one write ending in a single line feed.
 */
#include <gtest/gtest.h>

#include <string>

#include "nettally/record_line.h"
#include "tests/nettally/fake_platform.h"

namespace {

// The JSON text of a record with all counters zero and the given name.
std::string lineForName(const std::string& name)
{
    // The expected text has every counter at 0, so this also checks that a fresh record's counters
    // start at zero.
    IOCountersStat stat;
    stat.Name = name;
    return String(stat);
}

// The name comes first, then the ten counters in fixed order.
std::string expectedForEscapedName(const std::string& escaped)
{
    return "{\"name\":\"" + escaped + "\",\"bytesSent\":0,\"bytesRecv\":0,\"packetsSent\":0,"
           "\"packetsRecv\":0,\"errin\":0,\"errout\":0,\"dropin\":0,\"dropout\":0,\"fifoin\":0,\"fifoout\":0}";
}

struct NameCase {
    const char* what;
    std::string name;
    std::string escaped;
};

const NameCase nameCases[] = {
    {"plain", "eth0", "eth0"},
    {"space copied", "Ethernet 2", "Ethernet 2"},
    {"empty", "", ""},
    {"quotation mark and backslash", "a\"b\\c", "a\\\"b\\\\c"},
    {"line feed, carriage return, tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
    {"other control bytes", std::string("\x08\x0c\x1b\x0b\x1f\x01", 6), "\\u0008\\u000c\\u001b\\u000b\\u001f\\u0001"},
    {"NUL byte", std::string("a\0b", 3), "a\\u0000b"},
    {"DEL, solidus, apostrophe copied", "\x7f/'", "\x7f/'"},
    {"HTML-significant characters", "A&B<C>", "A\\u0026B\\u003cC\\u003e"},
    {"line and paragraph separators", "\xe2\x80\xa8x\xe2\x80\xa9", "\\u2028x\\u2029"},
    {"U+FFFD, letters, four-byte character copied", "\xef\xbf\xbd\xc3\xa9\xd0\x96\xf0\x9f\x98\x80", "\xef\xbf\xbd\xc3\xa9\xd0\x96\xf0\x9f\x98\x80"},
    {"neighbours of U+2028 copied", "\xe2\x80\xa7\xe2\x80\xaa", "\xe2\x80\xa7\xe2\x80\xaa"},
    {"lone continuation byte", "\x80", "\\ufffd"},
    {"cut short by a letter", "\xe2\x82" "A", "\\ufffd\\ufffdA"},
    {"encoded surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
    {"overlong", "\xc0\x80", "\\ufffd\\ufffd"},
    {"overlong three-byte form", "\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
    {"largest character copied", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"cut short by the end", "x\xe2", "x\\ufffd"},
    {"stray lead byte before a whole sequence", "\xe2\xe2\x82\xac", "\\ufffd\xe2\x82\xac"},
    {"bytes never in UTF-8", "\xff\xfe\xf5", "\\ufffd\\ufffd\\ufffd"},
};

TEST(RecordLine, NameIsEscapedByteForByte)
{
    for (const NameCase& c : nameCases)
        EXPECT_EQ(lineForName(c.name), expectedForEscapedName(c.escaped)) << c.what;
}

// The values sit on either side of the 32-bit limit and at the 64-bit maximum, so any narrowing or
// signed printing would show.
TEST(RecordLine, CountersInOrderAsPlainDecimals)
{
    IOCountersStat stat;
    stat.Name = "lo";
    stat.BytesSent = 1;
    stat.BytesRecv = 22;
    stat.PacketsSent = 333;
    stat.PacketsRecv = 4294967295;
    stat.Errin = 4294967296;
    stat.Errout = 0;
    stat.Dropin = 7;
    stat.Dropout = 80;
    stat.Fifoin = 900;
    stat.Fifoout = 18446744073709551615u;
    EXPECT_EQ(String(stat),
              "{\"name\":\"lo\",\"bytesSent\":1,\"bytesRecv\":22,\"packetsSent\":333,\"packetsRecv\":4294967295,"
              "\"errin\":4294967296,\"errout\":0,\"dropin\":7,\"dropout\":80,\"fifoin\":900,"
              "\"fifoout\":18446744073709551615}");
}

TEST(RecordLine, OneWriteOfTheTextAndOneLineFeed)
{
    FakePlatform& fake = resetFakePlatform();
    IOCountersStat stat;
    // The raw line feed in the name must come out escaped, leaving the added one as the only '\n'.
    stat.Name = "a\nb";
    writeRecordLine(stat);
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0], String(stat) + "\n");
    EXPECT_EQ(fake.writes[0].find('\n'), fake.writes[0].size() - 1);
}

TEST(RecordLine, LongestTextsAreWrittenWhole)
{
    // Every counter at its widest and every name byte at its longest escape,
    // for names around the size where the line leaves the stack, and one as
    // long as a Windows friendly name can become.
    for (const std::size_t nameBytes : {0u, 1u, 115u, 116u, 117u, 30000u}) {
        FakePlatform& fake = resetFakePlatform();
        IOCountersStat stat{.Name = std::string(nameBytes, '\x01'),
                            .BytesSent = 18446744073709551615u, .BytesRecv = 18446744073709551615u,
                            .PacketsSent = 18446744073709551615u, .PacketsRecv = 18446744073709551615u,
                            .Errin = 18446744073709551615u, .Errout = 18446744073709551615u,
                            .Dropin = 18446744073709551615u, .Dropout = 18446744073709551615u,
                            .Fifoin = 18446744073709551615u, .Fifoout = 18446744073709551615u};
        const std::string text = String(stat);
        EXPECT_EQ(text.size(), 138 + 6 * nameBytes + 10 * 19) << nameBytes; // 138: empty name, counters 0
        EXPECT_TRUE(text.ends_with(",\"fifoout\":18446744073709551615}")) << nameBytes;
        writeRecordLine(stat);
        ASSERT_EQ(fake.writes.size(), 1u);
        // Even the 30000-byte name, 180328 bytes of text, goes out in one write.
        EXPECT_EQ(fake.writes[0], text + "\n") << nameBytes;
    }
}

} // namespace

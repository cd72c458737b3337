/*
 * Tests getNetInfo and the program's main against the fake platform. Each run makes one
 * per-interface query. Records become one line each, in order, and an error writes only its
 * message with no line end.
 */
#include <gtest/gtest.h>

#include <string>

#include "nettally/record_line.h"
#include "tests/nettally/fake_platform.h"

void getNetInfo();
extern "C" int __real_main();

namespace {

IOCountersStat named(const std::string& name, std::uint64_t bytesSent)
{
    IOCountersStat stat;
    stat.Name = name;
    stat.BytesSent = bytesSent;
    return stat;
}

TEST(Report, OneQueryPerInterfaceThenOneLinePerRecordInOrder)
{
    FakePlatform& fake = resetFakePlatform();
    fake.answer.netIOs = {named("first", 1), named("second", 2), named("third", 3)};
    getNetInfo();
    // Three records give three writes, each the record's text plus a line feed.
    EXPECT_EQ(fake.queries, 1);
    EXPECT_TRUE(fake.pernicAsked);
    ASSERT_EQ(fake.writes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(fake.writes[i], String(fake.answer.netIOs[i]) + "\n");
}

TEST(Report, EmptyListWritesNothing)
{
    FakePlatform& fake = resetFakePlatform();
    getNetInfo();
    EXPECT_EQ(fake.queries, 1);
    EXPECT_TRUE(fake.writes.empty());
}

TEST(Report, ErrorGivesOnlyTheFailureMessageWithoutLineEnd)
{
    struct Case {
        std::string errorText;
        std::size_t bytes;
    };
    // The fixed prefix is 32 bytes. The third text is 27 bytes, and its percent signs and line
    // breaks must appear exactly as given.
    const Case cases[] = {
        {"x", 33},
        {"", 32},
        {"100% %v %s %d\nsecond line\r\n", 32 + 27},
    };
    for (const Case& c : cases) {
        FakePlatform& fake = resetFakePlatform();
        // A record that comes with an error must not be written.
        fake.answer.netIOs = {named("read before the failure", 1)};
        fake.answer.err = Error{c.errorText};
        getNetInfo();
        ASSERT_EQ(fake.writes.size(), 1u) << c.errorText;
        EXPECT_EQ(fake.writes[0], "get net io counters failed, err:" + c.errorText);
        EXPECT_EQ(fake.writes[0].size(), c.bytes);
    }
}

TEST(Report, MainReportsOnceAndReturnsZero)
{
    FakePlatform& fake = resetFakePlatform();
    fake.answer.netIOs = {named("lo", 5)};
    // One record through main gives one query and one write.
    EXPECT_EQ(__real_main(), 0);
    EXPECT_EQ(fake.queries, 1);
    EXPECT_EQ(fake.writes.size(), 1u);
}

} // namespace

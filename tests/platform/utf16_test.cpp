/*
 * Checks that utf8FromUtf16 converts BMP units and surrogate pairs, and that each unpaired
 * surrogate becomes the same three bytes while a valid pair that follows still converts. Also
 * checks that unitsUpTo stops at the first NUL or at the limit, whichever comes first.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/utf16.h"

namespace {

TEST(Utf16, ToUtf8)
{
    struct Case {
        std::wstring units;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"eth0", "eth0"},
        {L"\x00E9\x0416", "\xC3\xA9\xD0\x96"},
        {L"\x20AC\xFFFD\xFFFF", "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBF"},
        {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {L"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {L"a\xD800", "a\xEF\xBF\xBD"},                        // high at the end
        {L"\xD800" L"b", "\xEF\xBF\xBD" "b"},                   // high before a non-surrogate
        {L"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // low before high
        {L"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"}, // second high pairs up
    };
    for (const Case& c : cases) EXPECT_EQ(utf8FromUtf16(c.units), c.utf8);
}

TEST(Utf16, UnitsUpToNulOrLimit)
{
    EXPECT_EQ(unitsUpTo(L"abc", 10), L"abc");
    EXPECT_EQ(unitsUpTo(L"abc", 2), L"ab");
    EXPECT_EQ(unitsUpTo(L"a\0bc", 10), L"a");
    // A null pointer gives an empty string rather than a read.
    EXPECT_EQ(unitsUpTo(nullptr, 10), L"");
}

} // namespace

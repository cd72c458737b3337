/*
 * Tests systemErrorText, both through an injected message lookup and against the system's own
 * table. US English (0x0409) is tried first, then language 0. Failing both, the text is "winapi
 * error #" and the code in decimal. Trailing line breaks are trimmed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/error_text.h"

namespace {

// Message lookups as a test sets them up: per language, the text or none.
struct FakeMessages {
    // A null entry means that language has no message.
    const wchar_t* usEnglish = nullptr;
    const wchar_t* defaultLanguage = nullptr;
    std::vector<DWORD> languagesAsked;
    std::vector<DWORD> sizesGiven;
};

FakeMessages messages;

// Records each language and buffer size asked for. It copies the text without a terminator and
// returns its length in units.
DWORD fakeFormatMessage(DWORD, DWORD languageId, wchar_t* buffer, DWORD size)
{
    messages.languagesAsked.push_back(languageId);
    messages.sizesGiven.push_back(size);
    const wchar_t* text = languageId == 0x0409 ? messages.usEnglish : messages.defaultLanguage;
    if (!text) return 0;
    const std::wstring_view view(text);
    view.copy(buffer, view.size());
    return static_cast<DWORD>(view.size());
}

TEST(SystemErrorText, TrailingLineBreaksGoInnerOnesStay)
{
    struct Case {
        const wchar_t* message;
        std::string text;
    };
    // Only trailing CR and LF are trimmed, in any mix, while inner ones and percent sequences
    // stay. Unpaired surrogates become U+FFFD.
    const Case cases[] = {
        {L"The system cannot find the file specified.\r\n", "The system cannot find the file specified."},
        {L"Two\r\nlines\n\r\r\n", "Two\r\nlines"},
        {L"\r\n", ""},
        {L"100% %1 kept", "100% %1 kept"},
        {L"caf\x00E9 \xD83D\xDE00 \xDC00", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        messages = FakeMessages{};
        messages.usEnglish = c.message;
        EXPECT_EQ(systemErrorText(5, fakeFormatMessage), c.text);
        EXPECT_EQ(messages.languagesAsked, (std::vector<DWORD>{0x0409}));
        // Each lookup offers a 300-unit buffer.
        EXPECT_EQ(messages.sizesGiven, (std::vector<DWORD>{300}));
    }
}

TEST(SystemErrorText, DefaultLanguageWhenUsEnglishHasNone)
{
    messages = FakeMessages{};
    messages.defaultLanguage = L"Zugriff verweigert\r\n";
    EXPECT_EQ(systemErrorText(5, fakeFormatMessage), "Zugriff verweigert");
    // The default language is tried only after US English finds nothing.
    EXPECT_EQ(messages.languagesAsked, (std::vector<DWORD>{0x0409, 0}));
}

TEST(SystemErrorText, CodeInDecimalWhenNoLanguageHasOne)
{
    messages = FakeMessages{};
    // The code is printed unsigned, so the largest DWORD appears as 4294967295.
    EXPECT_EQ(systemErrorText(4294967295u, fakeFormatMessage), "winapi error #4294967295");
    EXPECT_EQ(systemErrorText(0, fakeFormatMessage), "winapi error #0");
}

// The wording is the system's own; what is fixed is its shape.
TEST(SystemErrorText, SystemsOwnMessageTable)
{
    const std::string text = systemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("winapi error #"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
    // 0x2FFFFFFF is 805306367 in decimal, a code expected to have no message in the table.
    EXPECT_EQ(systemErrorText(0x2FFFFFFF), "winapi error #805306367");
}

} // namespace

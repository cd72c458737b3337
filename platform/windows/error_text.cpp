/*
 * Looks up a system error code's message through a swappable lookup function, trying US English
 * first and then the default language. It strips trailing line breaks and converts the UTF-16 text
 * to UTF-8, falling back to the code in decimal.
 */
#include "platform/windows/error_text.h"

#include <string_view>

#include "platform/windows/utf16.h"

namespace {

constexpr DWORD messageBufferUnits = 300;
constexpr DWORD usEnglish = 0x0409;
constexpr DWORD defaultLanguage = 0;

} // namespace

DWORD systemFormatMessage(DWORD code, DWORD languageId, wchar_t* buffer, DWORD size)
{
    constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
    return FormatMessageW(flags, nullptr, code, languageId, buffer, size, nullptr);
}

std::string systemErrorText(DWORD code, FormatMessageFn formatMessage)
{
    wchar_t buffer[messageBufferUnits];
    DWORD length = formatMessage(code, usEnglish, buffer, messageBufferUnits);
    if (length == 0) length = formatMessage(code, defaultLanguage, buffer, messageBufferUnits);
    // A length beyond the buffer counts as no message, so the view below never reads past the
    // buffer.
    if (length == 0 || length > messageBufferUnits) return "winapi error #" + std::to_string(code);

    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.remove_suffix(1);
    return utf8FromUtf16(text);
}

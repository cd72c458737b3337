// The system's message text for a system error code.
#pragma once

#include <string>

#include <windows.h>

// FormatMessageW's shape, reduced to what the lookup varies; returns the
// number of units written, 0 when there is no message.
using FormatMessageFn = DWORD (*)(DWORD code, DWORD languageId, wchar_t* buffer, DWORD size);

DWORD systemFormatMessage(DWORD code, DWORD languageId, wchar_t* buffer, DWORD size);

// The code's message from the system's table, in US English, else in the
// system's default language, with its trailing line breaks removed, as
// UTF-8; "winapi error #" and the code when the system has none.
std::string systemErrorText(DWORD code, FormatMessageFn formatMessage = systemFormatMessage);

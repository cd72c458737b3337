// Conversions between the system's UTF-16 text and the programs' UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-16 code units to UTF-8: a high surrogate followed by a low surrogate is
// the one character the pair encodes; any other surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::wstring_view units);

// The units of a NUL-terminated string up to its first NUL, but never more
// than limit units; an absent string is empty.
std::wstring_view unitsUpTo(const wchar_t* text, std::size_t limit);

// Conversions between the UTF-8 texts the plugin keeps and the UTF-16 texts
// the Windows system calls take.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16, refusing invalid sequences; bytes that are not valid
// UTF-8 are read in the system's ANSI code page instead, so a path that came
// from an ANSI system call still names the same file. Empty text, and text
// too long for the system calls, give empty text.
std::wstring utf8ToWide(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string wideToUtf8(std::wstring_view text);

}  // namespace platform

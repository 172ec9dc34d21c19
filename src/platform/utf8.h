#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qf::platform {

// Reads the well-formed UTF-8 character at `at` (no overlongs, no surrogates,
// at most U+10FFFF) into `cp` and moves `at` past it; false, leaving `at`
// where it was, when no such character starts there.
bool NextUtf8(std::string_view text, std::size_t& at, char32_t& cp);
// Bytes of the character that starts at `at`: its lead byte and the
// continuation bytes after it (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view text, std::size_t at);
// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t cp, std::string& out);

}  // namespace qf::platform

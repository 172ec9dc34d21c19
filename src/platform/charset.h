#pragma once

#include <string>
#include <string_view>

namespace qf::platform {

// Converts `input` from one character set to another (names as iconv knows
// them). Strict: false when a name is unknown, the input is malformed or a
// character has no equivalent in the target; `output` is then unspecified.
bool ConvertCharset(std::string_view from, std::string_view to, std::string_view input, std::string& output);

// Converts to UTF-8, putting U+FFFD in place of every malformed or incomplete
// sequence; false only when the charset is unknown.
bool DecodeToUtf8(std::string_view charset, std::string_view input, std::string& output);

// True when iconv knows the charset.
bool CharsetKnown(std::string_view charset);

// True for well-formed UTF-8 (one- to four-byte sequences, no surrogates, no overlongs).
bool IsValidUtf8(std::string_view text);

}  // namespace qf::platform

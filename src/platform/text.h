#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf::platform {

// ASCII case-insensitive comparisons (header names, parameters, keywords).
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of `needle` in `text` ignoring ASCII case, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view needle);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Appends `bytes` with a backslash before every '"' and '\\' (the escapes of
// an IMAP quoted string and of an RFC 5322 quoted string); with `quotes` the
// result stands between double quotes.
void AppendEscaped(std::string& out, std::string_view bytes, bool quotes);
// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);
// Removes spaces and control characters (bytes up to 32) at both ends, or at one.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Reads exactly `digits` decimal digits at `at`, moving past them; none when
// one of them is missing or no digit.
std::optional<int> ReadDigits(std::string_view text, std::size_t& at, std::size_t digits);
// Moves past `c` when it stands at `at`; false when it does not.
bool SkipChar(std::string_view text, std::size_t& at, char c);

}  // namespace qf::platform

#pragma once

#include <string>
#include <string_view>

namespace qf::imap {

// Puts a user- or server-supplied value into a command line as one argument
// (an IMAP astring): a value made only of atom characters goes as it stands;
// anything else, including the empty value, as a quoted string with `\` and `"`
// escaped. A value holding CR, LF or NUL cannot be sent that way and throws
// CommandArgumentError naming `what` (never the value itself, which may be a
// password).
std::string FormatAstring(std::string_view value, std::string_view what);

// The value as a quoted string, with `\` and `"` escaped; refuses CR, LF and
// NUL like FormatAstring.
std::string QuoteString(std::string_view value, std::string_view what);

}  // namespace qf::imap

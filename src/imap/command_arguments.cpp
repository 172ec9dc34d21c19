/*
 * Turns a value into a single command argument, so that its characters cannot end the argument or
 * the line early. FormatAstring sends plain words bare and hands the rest to QuoteString, which
 * does the refusing and escaping.
 */
#include "imap/command_arguments.h"

#include <algorithm>

#include "imap/errors.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// ASTRING-CHAR of RFC 3501: any 7-bit character but controls, space and the
// specials ( ) { % * " \ ; a "]" is allowed.
bool IsAstringChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up fail here too, so UTF-8 text is quoted.
  if (u <= 0x20 || u >= 0x7f) return false;
  switch (c) {
    case '(':
    case ')':
    case '{':
    case '%':
    case '*':
    case '"':
    case '\\':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string FormatAstring(std::string_view value, std::string_view what) {
  // all_of is true for an empty range, hence the separate test that sends an empty value as "".
  if (!value.empty() && std::all_of(value.begin(), value.end(), IsAstringChar)) {
    return std::string(value);
  }
  return QuoteString(value, what);
}

std::string QuoteString(std::string_view value, std::string_view what) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw CommandArgumentError("The " + std::string(what) +
                               " contains a line break or NUL character and cannot be sent to "
                               "the server");
  }
  std::string quoted;
  platform::AppendEscaped(quoted, value, true);
  return quoted;
}

}  // namespace qf::imap

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qf::imap {

// The lexical pieces every reader of reply text shares: a quoted string, a
// parenthesised list and the literal marker that may end a line.

// Reads the quoted string whose opening quote is at `pos` into `value`, its
// backslash escapes resolved. True with `pos` just past the closing quote;
// false when the text ends first (`value` then holds what was read).
bool ReadQuotedString(std::string_view text, std::size_t& pos, std::string& value);

// Reads the parenthesised list whose opening parenthesis is at `pos` into
// `value`, without its outer parentheses; nested lists and quoted strings stay
// in it as text. True with `pos` just past the closing parenthesis; false when
// the text ends first.
bool ReadParenthesised(std::string_view text, std::size_t& pos, std::string& value);

// A literal marker that ends a line: "{n}", or "~{n}" for a binary literal.
struct LiteralMarker {
  std::size_t Start = 0;  // where the marker begins (its "~" or "{")
  std::string_view Size;  // the text between the braces, as written
};

// The marker that ends `line`, when one does; its size is not yet read.
std::optional<LiteralMarker> TrailingLiteral(std::string_view line);

}  // namespace qf::imap

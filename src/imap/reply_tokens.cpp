/*
 * Finds where the tokens of a reply line end. The two readers start with `pos` on the opening
 * character and move it just past the closing one; when that is missing they return false and
 * leave `pos` alone, so the caller can still use the rest.
 */
#include "imap/reply_tokens.h"

namespace qf::imap {

bool ReadQuotedString(std::string_view text, std::size_t& pos, std::string& value) {
  value.clear();
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    // Quoted strings escape '"' and '\' with a backslash.
    if (c == '\\' && i + 1 < text.size()) {
      value += text[++i];
    } else if (c == '"') {
      pos = i + 1;
      return true;
    } else {
      value += c;
    }
  }
  // `value` keeps what was read up to the end of the text.
  return false;
}

bool ReadParenthesised(std::string_view text, std::size_t& pos, std::string& value) {
  int depth = 0;
  bool in_quotes = false;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes && c == '\\') {
      ++i;  // an escaped character never ends the quotes
    } else if (c == '"') {
      // Parentheses inside quotes do not count, so (a ")" b) is one group.
      in_quotes = !in_quotes;
    } else if (!in_quotes && c == '(') {
      ++depth;
    } else if (!in_quotes && c == ')' && --depth == 0) {
      value.assign(text.substr(pos + 1, i - pos - 1));
      pos = i + 1;
      return true;
    }
  }
  return false;
}

std::optional<LiteralMarker> TrailingLiteral(std::string_view line) {
  if (line.empty() || line.back() != '}') return std::nullopt;
  const std::size_t open = line.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  LiteralMarker marker{open, line.substr(open + 1, line.size() - open - 2)};
  // A '~' before the brace belongs to the marker, so Start moves back over it.
  if (open > 0 && line[open - 1] == '~') marker.Start = open - 1;
  return marker;
}

}  // namespace qf::imap

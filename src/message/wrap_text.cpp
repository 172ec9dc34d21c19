/*
 * Scans the text once: p is the reading position, t the start of the segment not yet copied, and k
 * the last place a break may follow. Each break copies t through k, and the tail follows at the
 * end, so no input character is lost.
 */
#include "message/wrap_text.h"

#include "platform/text.h"

namespace qf::message {

std::string WrapText(std::string_view s, std::string_view b, std::string_view break_chars,
                     int max_column) {
  // Positions are 1-based as in the description of the algorithm: s[p] is at(p).
  const std::size_t length = s.size();
  const auto at = [&](std::size_t p) { return s[p - 1]; };
  const auto is_break_char = [&](char c) { return break_chars.find(c) != std::string_view::npos; };
  std::size_t column = 1, p = 1, t = 1, k = 0;
  bool in_quote = false, existing_break = false;
  std::string r;
  r.reserve(length + length / 32);
  while (p <= length) {
    const char ch = at(p);
    if (!b.empty() && ch == b[0]) {
      if (!in_quote) {
        existing_break = platform::EqualsNoCase(s.substr(p - 1, b.size()), b);
        if (existing_break) {
          // Moves to the last character of the break string, so the segment ends after it.
          p += b.size() - 1;
          k = p;
        }
      }
    } else if (is_break_char(ch)) {
      if (!in_quote) k = p;
    } else if (ch == '"') {
      in_quote = !in_quote;
    }
    ++p;
    ++column;
    if (in_quote) continue;
    if (!existing_break && !(column > static_cast<std::size_t>(max_column) && k > t)) continue;
    // Break after s[k].
    column = p - k;
    r.append(s.substr(t - 1, k - t + 1));
    if (ch != '"') {
      while (p <= length && (is_break_char(at(p)) || at(p) == '\r' || at(p) == '\n')) ++p;
      if (!existing_break && p < length) r.append(b);
    }
    ++k;
    t = k;
    existing_break = false;
  }
  if (t <= length) r.append(s.substr(t - 1));
  return r;
}

}  // namespace qf::message

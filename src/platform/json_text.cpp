#include "platform/json_text.h"

#include <cstdio>

#include "platform/utf8.h"

namespace qf::platform {

// Works byte by byte through ASCII and sequence by sequence through the rest; valid UTF-8 is
// copied unescaped.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::size_t next = at;
      char32_t cp = 0;
      if (NextUtf8(text, next, cp)) {
        out.append(text.substr(at, next - at));
        at = next;
      } else {
        out += "\\ufffd";
        // Moves on by one byte only, so a valid character right after a broken byte is still
        // found.
        ++at;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  out += '"';
  return out;
}

}  // namespace qf::platform

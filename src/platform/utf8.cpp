/*
 * Decodes and encodes UTF-8 one character at a time. NextUtf8 validates strictly, while
 * Utf8CharLength merely counts continuation bytes, so it also gives a step of at least 1 over
 * bytes that NextUtf8 refuses.
 */
#include "platform/utf8.h"

namespace qf::platform {

bool NextUtf8(std::string_view text, std::size_t& at, char32_t& cp) {
  if (at >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  if (lead < 0x80) {
    cp = lead;
    ++at;
    return true;
  } else if ((lead >> 5) == 0x6) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead >> 4) == 0xE) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead >> 3) == 0x1E) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return false;
  }
  if (at + length > text.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // below 0x80, and is refused as overlong. `cp` has been overwritten by then; only `at` is kept
  // on failure.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += length;
  return true;
}

std::size_t Utf8CharLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
  return length;
}

// Does no validation, so the caller must pass a valid code point.
void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace qf::platform

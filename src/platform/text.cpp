/*
 * Compares, searches, trims and parses text byte by byte. Case folding covers the ASCII letters
 * alone, so results do not depend on the locale and bytes of UTF-8 sequences pass unchanged.
 * ReadDigits and SkipChar advance a position that the caller holds, so that calls can be chained
 * to read a fixed format piece by piece.
 */
#include "platform/text.h"

#include <algorithm>

namespace qf::platform {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// Without the cast, bytes from 0x80 up would be negative where char is signed, and trimming would
// eat the ends of UTF-8 text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view text, std::string_view needle) {
  const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                              [](char x, char y) { return Lower(x) == Lower(y); });
  // An empty needle is found at 0 even in empty text, where begin and end are the same iterator;
  // the second test keeps that from becoming npos.
  return it == text.end() && !needle.empty() ? std::string_view::npos
                                             : static_cast<std::size_t>(it - text.begin());
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return upper;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

void AppendEscaped(std::string& out, std::string_view bytes, bool quotes) {
  out.reserve(out.size() + bytes.size() + 2);
  if (quotes) out += '"';
  for (char c : bytes) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  if (quotes) out += '"';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::optional<int> ReadDigits(std::string_view text, std::size_t& at, std::size_t digits) {
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (at > text.size() || text.size() - at < digits) return std::nullopt;
  int value = 0;
  for (std::size_t end = at + digits; at < end; ++at) {
    // A failure here leaves `at` on the offending byte: "12x" read for 3 digits from 0 gives none
    // with `at` at 2.
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return value;
}

bool SkipChar(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace qf::platform

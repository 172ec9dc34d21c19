/*
 * Computes a 64-bit FNV-1a digest; passing an earlier result as hash continues it over more bytes.
 */
#include "platform/digest.h"

namespace qf::platform {

std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash) {
  // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits.
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return hash;
}

std::string Fnv1aHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t hash = Fnv1a(bytes);
  std::string text(16, '0');
  // Fills the text from its end, lowest four bits first, so leading zeros are kept.
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kHex[hash & 0x0F];
  return text;
}

}  // namespace qf::platform

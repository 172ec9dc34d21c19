#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::platform {

// FNV-1a, 64 bits: a quick digest to find or name things by (candidates are
// still compared byte for byte where it matters; never for security).
inline constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
std::uint64_t Fnv1a(std::string_view bytes, std::uint64_t hash = kFnvOffset);
// The same as 16 lower-case hexadecimal digits.
std::string Fnv1aHex(std::string_view bytes);

}  // namespace qf::platform

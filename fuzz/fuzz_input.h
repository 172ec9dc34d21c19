#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qf::fuzz {

// The fuzzer's bytes as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits off the first byte as a selector (0 when there is none).
inline unsigned TakeSelector(std::string_view& text) {
  if (text.empty()) return 0;
  const auto selector = static_cast<unsigned char>(text.front());
  text.remove_prefix(1);
  return selector;
}

}  // namespace qf::fuzz

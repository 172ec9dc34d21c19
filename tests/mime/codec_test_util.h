#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "mime/codec.h"
#include "platform/stream.h"

namespace qf::test {

// Deterministic pseudo-random bytes.
inline std::string RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Feeds `text` to a fresh decoder of class D in chunks of `chunk` bytes.
template <typename D>
std::string DecodeInChunks(const std::string& text, std::size_t chunk) {
  platform::MemoryStream target;
  platform::MemoryStream source(text);
  D decoder;
  decoder.StartDecoding(target);
  while (source.Remaining() > 0) decoder.DecodeChunk(source, static_cast<std::int64_t>(chunk));
  decoder.FinishDecoding();
  return target.TakeData();
}

template <typename E>
std::string Encode(const std::string& bytes) {
  E encoder;
  return mime::EncodeText(encoder, bytes);
}

}  // namespace qf::test

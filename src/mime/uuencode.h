#pragma once

#include <string_view>

#include "mime/six_bit_codec.h"

namespace qf::mime {

// Bytes on a full uuencoded or xxencoded line.
inline constexpr std::size_t kUuLineBytes = 45;

// The uuencode alphabet: value 0 is the grave accent, value i the character 32 + i.
inline constexpr std::string_view kUuAlphabet =
    "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
inline constexpr std::string_view kXxAlphabet =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One length-prefixed line per call: the character of value n, then the 6-bit
// encoding of the n bytes (n at most 63), a short last group padded with the
// character of value 0.
class Encoder00E : public Encoder3to4 {
 protected:
  using Encoder3to4::Encoder3to4;
  void EncodeBytes(std::string_view chunk, std::string& out) override;
};

// One length-prefixed line per call: the first character gives the number of
// bytes the line holds; exactly that many are kept (fewer when the line is short).
class Decoder00E : public Decoder4to3 {
 protected:
  using Decoder4to3::Decoder4to3;
  void DecodeBytes(std::string_view line) override;
};

class EncoderUUE : public Encoder00E {
 public:
  EncoderUUE();
};

// Reads a space like the grave accent (value 0), as old encoders wrote it.
class DecoderUUE : public Decoder00E {
 public:
  DecoderUUE();
};

class EncoderXXE : public Encoder00E {
 public:
  EncoderXXE();
};

class DecoderXXE : public Decoder00E {
 public:
  DecoderXXE();
};

}  // namespace qf::mime

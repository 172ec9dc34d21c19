#pragma once

#include <string>
#include <string_view>

#include "mime/six_bit_codec.h"

namespace qf::mime {

// The base64 alphabet of RFC 2045 and its padding character.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kBase64Fill = '=';

// Base64 encoding without line breaks: n bytes give ((n + 2) / 3) * 4 characters.
class EncoderMIME : public Encoder3to4 {
 public:
  EncoderMIME();
};

// Base64 decoding of whole groups of four characters. Line ends must not reach
// it; the last 1 to 3 characters of a chunk that is no multiple of four are
// ignored, and a padded group ends the chunk.
class DecoderMIME : public Decoder4to3 {
 public:
  DecoderMIME();
};

// Base64 decoding of a body fed line by line: characters beyond the last whole
// group are carried over to the next chunk, and FinishDecoding pads and decodes
// what is left, so lines of any length decode as one continuous stream.
class DecoderMIMELineByLine : public DecoderMIME {
 public:
  void StartDecoding(platform::Stream& target) override;
  void FinishDecoding() override;

 protected:
  void DecodeBytes(std::string_view chunk) override;

 private:
  std::string carry_;  // 0 to 3 characters
};

}  // namespace qf::mime

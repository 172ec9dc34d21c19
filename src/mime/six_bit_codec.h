#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mime/codec.h"

namespace qf::mime {

// Value of each character code in a 64-character alphabet; 255 marks a
// character outside it (every code 0-255 has an entry, so no input byte can
// read outside the table).
using DecodeTable = std::array<std::uint8_t, 256>;
inline constexpr std::uint8_t kNotInAlphabet = 255;

// Builds the table of an alphabet: every entry 255, then entry[alphabet[i]] = i.
DecodeTable MakeDecodeTable(std::string_view alphabet);

// Writes the 6-bit encoding of `count` bytes (a short last group padded with
// `fill`) to `out`, which must have room for ((count + 2) / 3) * 4 characters.
// Returns the number of characters written.
std::size_t EncodeSixBitGroups(const char* in, std::size_t count, const char* alphabet, char fill,
                               char* out);

// Encodes bytes three at a time into four characters of a 64-character alphabet.
class Encoder3to4 : public Encoder {
 public:
  std::string CodingTable;  // character i encodes the 6-bit value i; 64 characters
  char FillChar;            // pads a short last group

 protected:
  Encoder3to4(std::string_view alphabet, char fill);
  void EncodeBytes(std::string_view chunk, std::string& out) override;
  // Appends the 6-bit encoding of the bytes to `out`.
  void AppendGroups(std::string_view bytes, std::string& out) const;
};

// Decodes groups of four characters into three bytes.
class Decoder4to3 : public Decoder {
 public:
  char FillChar;

 protected:
  Decoder4to3(const DecodeTable& table, char fill);
  void DecodeBytes(std::string_view chunk) override;
  // Decodes the whole groups of `chars` and appends the bytes to `out`. With
  // `pad_test`, a group whose third or fourth character is FillChar keeps one
  // or two bytes and ends decoding; the result is then false.
  bool AppendGroups(std::string_view chars, bool pad_test, std::string& out) const;
  // Writes `out_` to the target and empties it.
  void Flush();

  DecodeTable table_;  // this decoder's own copy of its alphabet's table
  bool standard_base64_ = false;  // the table is base64's: vector decoding applies
  std::string out_;    // decoded bytes waiting to be written, reused between chunks
};

}  // namespace qf::mime

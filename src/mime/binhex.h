#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mime/six_bit_codec.h"
#include "platform/error.h"

namespace qf::mime {

inline constexpr std::string_view kBinHexAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
inline constexpr std::string_view kBinHexBanner = "(This file must be converted with BinHex 4.0)";
// Characters per line of a BinHex file, colons included.
inline constexpr std::size_t kBinHexLineLength = 64;
// The run-length marker of the binary stream; a literal 0x90 is written 0x90 0x00.
inline constexpr unsigned char kBinHexRunMarker = 0x90;

// A BinHex block without its colons.
class MissingColonError : public platform::Error {
 public:
  using Error::Error;
};

// The CRC of BinHex 4.0: CRC-16, polynomial 0x1021, initial value 0, most
// significant bit first.
std::uint16_t BinHexCrc(std::string_view bytes, std::uint16_t crc = 0);

// The bare 6-bit step with the BinHex alphabet (no framing, no CRCs).
class EncoderBinHex4 : public Encoder3to4 {
 public:
  EncoderBinHex4();
};

// Decodes one BinHex 4.0 block (everything between the first two colons, line
// ends ignored) and writes its data fork, or its resource fork when the data
// fork is empty. CRCs are not checked. Throws MissingColonError, writing
// nothing, when a colon is missing.
class DecoderBinHex4 : public Decoder4to3 {
 public:
  DecoderBinHex4();

 protected:
  void DecodeBytes(std::string_view chunk) override;
};

// Writes the whole BinHex 4.0 file for the source's remaining bytes: banner,
// then ":" + encoded header, data fork and CRCs + ":" in lines of 64 characters.
void EncodeBinHexFile(const std::string& file_name, platform::Stream& source,
                      platform::OutputStream& target);

}  // namespace qf::mime

/*
 * Checks the BinHex 4.0 encoder and decoder: checksum, text layout, header bytes, run markers and
 * missing colons. One helper makes complete files for the layout and round-trip tests. Another
 * turns hand-built binary streams into characters, so that the decoder can be tested on runs,
 * empty forks and lengths that are too large without going through the encoder.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/binhex.h"

namespace qf::mime {
namespace {

// CRC-16/XMODEM computed bit by bit, independently of the table-driven code.
std::uint16_t ReferenceCrc(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    // Each byte enters at the top of the register and is shifted out in eight steps; the casts
    // drop what int arithmetic keeps above bit 15. The single byte 0x01 reaches 0x8000 after seven
    // shifts, and the eighth leaves 0x1021. Empty input gives 0.
    crc ^= static_cast<std::uint16_t>(c << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

std::string BinHexFile(const std::string& name, const std::string& data) {
  platform::MemoryStream source(data);
  platform::MemoryStream target;
  EncodeBinHexFile(name, source, target);
  return target.TakeData();
}

TEST(BinHexTest, CrcMatchesTheReference) {
  EXPECT_EQ(BinHexCrc("123456789"), 0x31C3);
  for (std::size_t size : {0u, 1u, 2u, 100u, 4097u}) {
    const std::string bytes = test::RandomBytes(size, static_cast<std::uint32_t>(size) + 11);
    EXPECT_EQ(BinHexCrc(bytes), ReferenceCrc(bytes)) << size;
  }
}

TEST(BinHexTest, FileHasBannerColonsAnd64CharacterLines) {
  const std::string file = BinHexFile("report.pdf", test::RandomBytes(1000, 5));
  ASSERT_EQ(file.rfind("(This file must be converted with BinHex 4.0)\r\n:", 0), 0u);
  // Starts after the banner line, so the first line collected includes the opening colon in its 64
  // characters.
  std::size_t start = file.find("\r\n") + 2;
  std::vector<std::string> lines;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    // This has to stop the test: npos + 2 wraps round to 1, and the loop would start over instead
    // of ending.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 64u);
  EXPECT_LE(lines.back().size(), 64u);
  EXPECT_EQ(lines.back().back(), ':');
}

TEST(BinHexTest, HeaderFieldsAndEscapedMarker) {
  // Decode the characters back to the binary stream to look at its bytes.
  const std::string file = BinHexFile("a", std::string("\x90z", 2));
  // The banner holds no colon, so the first and last colons in the file enclose the encoded
  // characters.
  const std::size_t open = file.find(':'), close = file.rfind(':');
  std::string chars;
  for (char c : file.substr(open + 1, close - open - 1)) {
    if (c != '\r' && c != '\n') chars += c;
  }
  const DecodeTable table = MakeDecodeTable(kBinHexAlphabet);
  std::string binary;
  for (std::size_t i = 0; i + 4 <= chars.size(); i += 4) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 6 | table[static_cast<unsigned char>(chars[i + k])];
    binary += static_cast<char>(v >> 16);
    binary += static_cast<char>(v >> 8);
    binary += static_cast<char>(v);
  }
  // Length byte, name, a zero, eight blanks, two flag bytes, then the data and resource lengths
  // with the high byte first: 1 + 1 + 1 + 8 + 2 + 4 + 4 = 21. The explicit size is needed because
  // of the embedded zeros.
  const std::string header("\x01" "a" "\x00" "        " "\x00\x00" "\x00\x00\x00\x02" "\x00\x00\x00\x00", 21);
  // After the header come its CRC (2), the escaped data (3) and the data CRC (2). Filler of the
  // last group may follow, so this is a lower bound.
  ASSERT_GE(binary.size(), 21u + 2 + 3 + 2);
  EXPECT_EQ(binary.substr(0, 21), header);
  const std::uint16_t header_crc = ReferenceCrc(header);
  EXPECT_EQ(static_cast<unsigned char>(binary[21]), header_crc >> 8);
  EXPECT_EQ(static_cast<unsigned char>(binary[22]), header_crc & 0xFF);
  // 0x90 introduces a run, so a literal one is written as 90 00; the "z" after it stays as it is.
  EXPECT_EQ(binary.substr(23, 3), std::string("\x90\x00z", 3));
}

TEST(BinHexTest, RoundTripsDataWithRunMarkers) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 64u, 1000u, 70000u}) {
    std::string data = test::RandomBytes(size, static_cast<std::uint32_t>(size) + 1);
    // Index 0 is included, so even one byte of data is a marker. The 300-character name is longer
    // than the header's one-byte length can express, yet the data must still be found behind it.
    for (std::size_t i = 0; i < data.size(); i += 7) data[i] = '\x90';
    EXPECT_EQ(DecodeTextWith<DecoderBinHex4>(BinHexFile(std::string(300, 'n'), data)), data) << size;
  }
}

std::string EncodeBlock(std::string stream) {
  // Zeros fill the stream to a multiple of three, so no "=" is produced: 28 bytes become 30, then
  // 40 characters. The fork lengths in the stream tell the decoder where the data ends.
  stream.resize((stream.size() + 2) / 3 * 3, '\0');
  std::string chars(stream.size() / 3 * 4, '\0');
  EncodeSixBitGroups(stream.data(), stream.size(), kBinHexAlphabet.data(), '=', chars.data());
  return chars;
}

TEST(BinHexTest, RunsExpandAndAnEmptyDataForkGivesTheResourceFork) {
  const std::string fixed("\x00" "\x00" "        " "\x00\x00", 12);  // no name
  // A run count includes the byte already written: "x" 90 04 is four x, and 90 01 adds nothing.
  // The fork length counts expanded bytes, 4 in the first row. The letter pairs HC, DC and RC fill
  // the CRC places whatever the content, so these rows need a decoder that does not insist on a
  // matching CRC.
  const struct {
    std::string stream, data;
  } cases[] = {
      {fixed + std::string("\x00\x00\x00\x04" "\x00\x00\x00\x00" "HC" "x\x90\x04" "DC", 15), "xxxx"},
      {fixed + std::string("\x00\x00\x00\x02" "\x00\x00\x00\x00" "HC" "q\x90\x01r" "DC", 16), "qr"},
      {fixed + std::string("\x00\x00\x00\x02" "\x00\x00\x00\x00" "HC" "\x90\x00\x90\x00" "DC", 16),
       std::string("\x90\x90")},
      {fixed + std::string("\x00\x00\x00\x00" "\x00\x00\x00\x03" "HC" "DC" "abc" "RC", 17), "abc"},
      {fixed + std::string("\x00\x00\x7F\xFF", 4), ""},  // lengths beyond the block: what is there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeTextWith<DecoderBinHex4>("junk:" + EncodeBlock(c.stream) + ":trailer"), c.data);
  }
  // Two colons with nothing between them are an empty block, not an error.
  EXPECT_EQ(DecodeTextWith<DecoderBinHex4>("::"), "");
  EXPECT_EQ(DecodeTextWith<DecoderBinHex4>(":\r\n:"), "");
}

TEST(BinHexTest, MissingColonsFailAndWriteNothing) {
  const struct {
    std::string text, message;
  } cases[] = {
      {"no colon", "Block passed to DecoderBinHex4.Decode is missing a starting colon :"},
      {"x:abc", "Block passed to DecoderBinHex4.Decode is missing a terminating colon :"},
  };
  for (const auto& c : cases) {
    platform::MemoryStream target;
    DecoderBinHex4 decoder;
    decoder.StartDecoding(target);
    try {
      // "x:abc" has one colon, which counts as the opening one, so the closing one is reported
      // missing. The line after this call is reached only if nothing was thrown.
      decoder.DecodeText(c.text);
      ADD_FAILURE() << c.text;
    } catch (const MissingColonError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_TRUE(target.Data().empty());
  }
}

}  // namespace
}  // namespace qf::mime

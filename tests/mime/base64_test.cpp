/*
 * Checks Base64 encoding and decoding with fixed vectors, slow reference lambdas and round trips.
 * The references repeat the plain group arithmetic but share the library's alphabet and decode
 * table, so a mismatch points at the block-wise paths, not at those tables. DecoderMIME is given
 * whole texts here, while DecoderMIMELineByLine is also fed pieces and needs StartDecoding before
 * the first and FinishDecoding after the last.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/base64.h"

namespace qf::mime {
namespace {

using test::DecodeInChunks;
using test::Encode;
using test::RandomBytes;

TEST(Base64Test, EncodesGroupsWithPadding) {
  // The high-bit rows reach the last two alphabet entries and catch sign extension of char: FB EF
  // BE splits into 62 62 62 62, "++++", and a lone FF into 63 and 48, "/w" plus padding.
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
               {"\xFF", "/w=="}, {"\xFF\xFF", "//8="}, {"\xFB\xEF\xBE", "++++"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Encode<EncoderMIME>(c.bytes), c.text);
    EXPECT_EQ(DecodeTextWith<DecoderMIME>(c.text), c.bytes) << c.text;
  }
}

// Long inputs take the fast paths (sixteen bytes at a time, pairs of
// characters); each length and every byte value must encode as the plain
// six-bits-at-a-time rule does.
TEST(Base64Test, LongInputsEncodeAsTheRuleSays) {
  const auto reference = [](const std::string& bytes) {
    std::string text;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      // The casts to unsigned char come before the shifts, as a negative char would fill the
      // higher groups with ones. "Man" is 0x4D616E, which splits into 19, 22, 5, 46: "TWFu".
      const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                static_cast<unsigned char>(bytes[i + 2]));
      for (const int shift : {18, 12, 6, 0}) text += kBase64Alphabet[(v >> shift) & 63];
    }
    if (i < bytes.size()) text += Encode<EncoderMIME>(bytes.substr(i));  // the padded tail, tested above
    return text;
  };
  std::string all;
  // Three rounds give 768 bytes, more than the longest slice below, and any slice of 256 or more
  // holds every byte value.
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  }
  const std::string random = RandomBytes(1000, 5);
  for (const std::string* source : {static_cast<const std::string*>(&all), &random}) {
    // The 241 consecutive lengths meet every remainder modulo 3 and modulo 16, so the switch from
    // blocks to the tail is tried at each offset.
    for (std::size_t length = 180; length <= 420; ++length) {
      const std::string bytes = source->substr(0, length);
      ASSERT_EQ(Encode<EncoderMIME>(bytes), reference(bytes)) << length;
    }
    // Short inputs with the alphabet itself, as the writer encodes lines.
    for (std::size_t length = 0; length <= 100; ++length) {
      const std::string bytes = source->substr(100, length);
      // Sized for whole groups, 8 characters for 4 bytes, then cut to the count returned. A
      // position the encoder left unwritten would show as "?".
      std::string text((length + 2) / 3 * 4, '?');
      text.resize(EncodeSixBitGroups(bytes.data(), length, kBase64Alphabet.data(), kBase64Fill, text.data()));
      ASSERT_EQ(text, reference(bytes)) << length;
    }
  }
}

// Long texts take the fast path (sixteen characters at a time) until a block
// holds a character outside the alphabet; the result must be what the group
// rule gives: every value or-ed in, a foreign character counting 255.
TEST(Base64Test, LongTextsDecodeAsTheGroupRuleSays) {
  const DecodeTable table = MakeDecodeTable(kBase64Alphabet);
  const auto reference = [&](const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
      // A value of 255 is wider than six bits and spills into the group before it, so the values
      // must be or-ed, not added. "T*Fu" gives 0x4C0000 | 0x0FF000 | 0x140 | 0x2E = 0x4FF16E.
      const auto value = [&](std::size_t k) { return std::uint32_t{table[static_cast<unsigned char>(text[i + k])]}; };
      const std::uint32_t v = value(0) << 18 | value(1) << 12 | value(2) << 6 | value(3);
      bytes += static_cast<char>(v >> 16);
      bytes += static_cast<char>(v >> 8);
      bytes += static_cast<char>(v);
    }
    return bytes;
  };
  const std::string text = Encode<EncoderMIME>(RandomBytes(600, 9));  // 800 characters, no padding
  for (std::size_t length = 0; length <= 200; length += 4) {
    const std::string plain = text.substr(0, length);
    ASSERT_EQ(DecodeTextWith<DecoderMIME>(plain), reference(plain)) << length;
  }
  for (const char foreign : {'*', '-', '\x80', '\xFF', '=', ' ', '.'}) {
    // Positions at both edges of the first sixteen-character block, inside later blocks, and at
    // 195, past the last full block of 200 characters, which ends at 192.
    for (const std::size_t at : {0u, 1u, 15u, 16u, 17u, 63u, 100u, 195u}) {
      std::string damaged = text.substr(0, 200);
      damaged[at] = foreign;
      if (foreign == '=' && at % 4 >= 2) continue;  // padding: tested below
      ASSERT_EQ(DecodeTextWith<DecoderMIME>(damaged), reference(damaged))
          << static_cast<int>(static_cast<unsigned char>(foreign)) << " at " << at;
    }
  }
}

// An "=" in third place ends the output after one byte even when "x" follows it. Two characters
// left over at the end give nothing here, unlike in the line-by-line decoder.
TEST(Base64Test, DecodingStopsAfterAPaddedGroupAndIgnoresAShortTail) {
  EXPECT_EQ(DecodeTextWith<DecoderMIME>("TWE=TWFu"), "Ma");
  EXPECT_EQ(DecodeTextWith<DecoderMIME>("TWFuTW"), "Man");
  EXPECT_EQ(DecodeTextWith<DecoderMIME>("TQ=x"), "M");
  EXPECT_EQ(DecodeTextWith<DecoderMIME>("//=="), "\xFF");  // padding never carries into a kept byte
}

TEST(Base64Test, LineByLineCarriesCharactersAcrossChunks) {
  platform::MemoryStream target;
  DecoderMIMELineByLine decoder;
  decoder.StartDecoding(target);
  // Neither half is a full group, so the decoder must hold "TW" until "Fu" arrives.
  decoder.DecodeText("TW");
  decoder.DecodeText("Fu");
  decoder.FinishDecoding();
  EXPECT_EQ(target.Data(), "Man");

  // An unpadded last group still gives the bytes it covers: two characters hold one byte, three
  // hold two.
  EXPECT_EQ(DecodeTextWith<DecoderMIMELineByLine>("TQ").size(), 1u);
  EXPECT_EQ(DecodeTextWith<DecoderMIMELineByLine>("TWFuTWE"), "ManMa");
}

TEST(Base64Test, RoundTripsAtEveryChunkSize) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 56u, 57u, 58u, 1000u, 2999u, 3000u}) {
    const std::string bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
    const std::string text = Encode<EncoderMIME>(bytes);
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(DecodeTextWith<DecoderMIME>(text), bytes) << size;
    // Chunks of 1 and 3 characters split the groups of four, while 16, 76 and 1024 keep them
    // whole.
    for (std::size_t chunk : {1u, 3u, 16u, 76u, 1024u}) {
      EXPECT_EQ(DecodeInChunks<DecoderMIMELineByLine>(text, chunk), bytes) << size << "/" << chunk;
    }
  }
  const std::string big = RandomBytes(5u << 20, 7);
  EXPECT_EQ(DecodeInChunks<DecoderMIMELineByLine>(Encode<EncoderMIME>(big), 77), big);
}

TEST(Base64Test, CountsOfAChunkAreClampedAndNegativeMeansAll) {
  platform::MemoryStream source(std::string("ManMan"));
  EncoderMIME encoder;
  // Each call continues where the last one left the source: 3 bytes, then the 3 that remain
  // although 100 are asked for, then none. Only after Seek(0) does -1 have all six bytes to take.
  EXPECT_EQ(EncodeToText(encoder, source, 3), "TWFu");
  EXPECT_EQ(EncodeToText(encoder, source, 100), "TWFu");
  EXPECT_EQ(EncodeToText(encoder, source, -1), "");
  source.Seek(0);
  EXPECT_EQ(EncodeToText(encoder, source, -1), "TWFuTWFu");
}

}  // namespace
}  // namespace qf::mime

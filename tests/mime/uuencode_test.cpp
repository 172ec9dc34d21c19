/*
 * Checks the UUE and XXE coders one line at a time. The first character of a line gives its byte
 * count, and groups of four characters for three bytes follow. Decoding relies on that count to
 * drop the filler bytes of the last group.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/uuencode.h"
#include "platform/error.h"

namespace qf::mime {
namespace {

using test::Encode;
using test::RandomBytes;

TEST(UuencodeTest, LinesArePrefixedWithTheirLength) {
  EXPECT_EQ(Encode<EncoderUUE>("Cat"), "#0V%T");
  // One byte still fills a whole group of four; the count '!' (32 + 1) tells the decoder to keep 1
  // of its 3 bytes.
  EXPECT_EQ(Encode<EncoderUUE>("a"), "!80``");
  EXPECT_EQ(Encode<EncoderXXE>("Cat"), "1Eq3o");
  EXPECT_EQ(Encode<EncoderUUE>(std::string(45, 'x'))[0], 'M');
  EXPECT_EQ(Encode<EncoderXXE>(std::string(45, 'x'))[0], 'h');
  // The count is a single six-bit character, so 64 bytes cannot be announced.
  EXPECT_THROW(Encode<EncoderUUE>(std::string(64, 'x')), platform::Error);
}

TEST(UuencodeTest, DecodingKeepsExactlyTheAnnouncedBytes) {
  EXPECT_EQ(DecodeTextWith<DecoderUUE>("#0V%T"), "Cat");
  EXPECT_EQ(DecodeTextWith<DecoderUUE>("!80``"), "a");
  EXPECT_EQ(DecodeTextWith<DecoderUUE>("!80  "), "a");   // a space reads as the grave accent
  EXPECT_EQ(DecodeTextWith<DecoderUUE>("#0V"), "");       // too short for a whole group
  EXPECT_EQ(DecodeTextWith<DecoderUUE>("`"), "");
  EXPECT_EQ(DecodeTextWith<DecoderXXE>("1Eq3o"), "Cat");
}

TEST(UuencodeTest, RoundTripsFullAndShortLines) {
  for (std::size_t size = 0; size <= 45; ++size) {
    const std::string bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
    EXPECT_EQ(DecodeTextWith<DecoderUUE>(Encode<EncoderUUE>(bytes)), bytes) << size;
    EXPECT_EQ(DecodeTextWith<DecoderXXE>(Encode<EncoderXXE>(bytes)), bytes) << size;
  }
}

}  // namespace
}  // namespace qf::mime

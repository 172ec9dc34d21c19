#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/base64.h"

namespace qf::mime {
namespace {

using test::DecodeInChunks;
using test::Encode;
using test::RandomBytes;

TEST(Base64Test, EncodesGroupsWithPadding) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
               {"\xFF", "/w=="}, {"\xFF\xFF", "//8="}, {"\xFB\xEF\xBE", "++++"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Encode<EncoderMIME>(c.bytes), c.text);
    EXPECT_EQ(DecodeTextWith<DecoderMIME>(c.text), c.bytes) << c.text;
  }
}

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
  decoder.DecodeText("TW");
  decoder.DecodeText("Fu");
  decoder.FinishDecoding();
  EXPECT_EQ(target.Data(), "Man");

  EXPECT_EQ(DecodeTextWith<DecoderMIMELineByLine>("TQ").size(), 1u);
  EXPECT_EQ(DecodeTextWith<DecoderMIMELineByLine>("TWFuTWE"), "ManMa");
}

TEST(Base64Test, RoundTripsAtEveryChunkSize) {
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 56u, 57u, 58u, 1000u, 2999u, 3000u}) {
    const std::string bytes = RandomBytes(size, static_cast<std::uint32_t>(size));
    const std::string text = Encode<EncoderMIME>(bytes);
    ASSERT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(DecodeTextWith<DecoderMIME>(text), bytes) << size;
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
  EXPECT_EQ(EncodeToText(encoder, source, 3), "TWFu");
  EXPECT_EQ(EncodeToText(encoder, source, 100), "TWFu");
  EXPECT_EQ(EncodeToText(encoder, source, -1), "");
  source.Seek(0);
  EXPECT_EQ(EncodeToText(encoder, source, -1), "TWFuTWFu");
}

}  // namespace
}  // namespace qf::mime

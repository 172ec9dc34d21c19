/*
 * Checks the encoders that turn a whole attachment into lines of text, and their lookup by name. A
 * helper runs any of them through the base class on a source left at its end, so each result also
 * proves that the encoder rewinds.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/message_encoder.h"
#include "mime/uuencode.h"
#include "platform/error.h"

namespace qf::mime {
namespace {

std::string EncodeAttachment(MessageEncoder& encoder, const std::string& data) {
  platform::MemoryStream source(data);
  source.Seek(data.size());  // encoders start from the beginning themselves
  platform::MemoryStream target;
  encoder.EncodeAttachment(source, target);
  return target.TakeData();
}

TEST(MessageEncoderTest, Base64LinesHold57Bytes) {
  MessageEncoderMIME encoder;
  EXPECT_EQ(EncodeAttachment(encoder, ""), "");
  // 57 bytes fill a line of 57 / 3 * 4 = 76 characters; the 58th needs a padded group on a line of
  // its own. Both lines end in CR LF.
  const std::string two = EncodeAttachment(encoder, std::string(58, 'a'));
  EXPECT_EQ(two.find("\r\n"), 76u);
  EXPECT_EQ(two.size(), 76u + 2 + 4 + 2);
  EXPECT_EQ(two.substr(78), "YQ==\r\n");
  const std::string many = EncodeAttachment(encoder, test::RandomBytes(57 * 3000 + 1, 9));
  EXPECT_EQ(many.size(), 3000u * 78 + 6);
}

TEST(MessageEncoderTest, UuencodeFramesItsLines) {
  MessageEncoderUUE uue;
  uue.Filename = "notes.txt";
  const std::string text = EncodeAttachment(uue, std::string(46, 'x'));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "begin 660 notes.txt");
  // The length character is 32 plus the byte count, so a full line of 45 starts with 77, "M". The
  // 46th byte gets its own line.
  EXPECT_NE(text.find("\r\nM"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "`\r\nend\r\n");

  MessageEncoderXXE xxe;
  xxe.Filename = "a b";
  xxe.PermissionCode = 644;
  // The permission digits are written in decimal as given. Empty data leaves only the frame, where
  // "+" is the zero-length line in this alphabet.
  EXPECT_EQ(EncodeAttachment(xxe, ""), "begin 644 a b\r\n+\r\nend\r\n");

  // Every line between the frame decodes back.
  std::string decoded;
  std::size_t start = text.find("\r\n") + 2;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    if (line == "end") break;
    decoded += DecodeTextWith<DecoderUUE>(line);
  }
  EXPECT_EQ(decoded, std::string(46, 'x'));
}

TEST(MessageEncoderTest, QuotedPrintableEncodesTheWholeSource) {
  MessageEncoderQuotedPrintable encoder;
  // The source already ends in CR LF, so no second one is added.
  EXPECT_EQ(EncodeAttachment(encoder, "caf\xE9\r\n"), "caf=E9\r\n");
}

TEST(MessageEncoderTest, RegistryFindsNamesIgnoringCase) {
  for (const char* name : {"MIME", "mime", "Uue", "XXE", "qp"}) {
    EXPECT_NO_THROW(FindMessageEncoder(name)) << name;
  }
  const auto encoder = FindMessageEncoder("mime").Create();
  EXPECT_NE(dynamic_cast<MessageEncoderMIME*>(encoder.get()), nullptr);
  EXPECT_NE(dynamic_cast<MessageEncoderXXE*>(FindMessageEncoder("xxe").Create().get()), nullptr);
  EXPECT_EQ(encoder->PermissionCode, 660);
  EXPECT_TRUE(encoder->Filename.empty());
  // The lookup throws for an unknown name, and the message repeats the name in the case it was
  // asked for.
  try {
    FindMessageEncoder("yEnc");
    FAIL();
  } catch (const platform::Error& e) {
    EXPECT_STREQ(e.what(), "Message encoder not found: yEnc");
  }
}

}  // namespace
}  // namespace qf::mime

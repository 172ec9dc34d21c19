/*
 * Checks how a transfer encoding header value is turned into a kind, and which kinds have an
 * encoder. A parsed value keeps its own spelling, while one built from a kind gets a standard
 * name.
 */
#include <gtest/gtest.h>

#include "mime/message_encoder.h"
#include "mime/transfer_encoding.h"

namespace qf::mime {
namespace {

using Kind = TransferEncodingKind;

TEST(TransferEncodingTest, HeaderValuesAreReadOnceIntoAKindAndKeepTheirText) {
  // Blanks around the value are dropped but its case is kept. Identity and coded are not
  // opposites: uuencode, BinHex and unknown values are neither.
  const struct {
    const char* value;
    Kind kind;
    const char* text;
    bool identity, coded;
  } cases[] = {
      {"", Kind::kNone, "", true, false},
      {"  ", Kind::kNone, "", true, false},
      {"7bit", Kind::k7Bit, "7bit", true, false},
      {" 8BIT ", Kind::k8Bit, "8BIT", true, false},
      {"Binary", Kind::kBinary, "Binary", true, false},
      {"Quoted-Printable", Kind::kQuotedPrintable, "Quoted-Printable", false, true},
      {"BASE64", Kind::kBase64, "BASE64", false, true},
      {"x-uuencode", Kind::kUUEncode, "x-uuencode", false, false},
      {"binhex40", Kind::kBinHex, "binhex40", false, false},
      {"x-gzip64", Kind::kUnknown, "x-gzip64", false, false},
  };
  for (const auto& c : cases) {
    const TransferEncoding e = TransferEncoding::Parse(c.value);
    EXPECT_EQ(e.Kind(), c.kind) << c.value;
    EXPECT_EQ(e.Text(), c.text) << c.value;
    EXPECT_EQ(e.IsIdentity(), c.identity) << c.value;
    EXPECT_EQ(e.IsCoded(), c.coded) << c.value;
  }
  EXPECT_EQ(TransferEncoding(Kind::kQuotedPrintable).Text(), "quoted-printable");
  // The name comes from the kind alone, so it differs from the "x-uuencode" that a parsed header
  // would keep.
  EXPECT_EQ(TransferEncoding(Kind::kUUEncode).Text(), "UUE");
}

TEST(TransferEncodingTest, EveryCodingKindHasARegisteredEncoder) {
  for (const Kind kind : {Kind::kBase64, Kind::kQuotedPrintable, Kind::kUUEncode, Kind::kXXEncode, Kind::kBinHex}) {
    EXPECT_NE(CreateMessageEncoder(kind), nullptr) << TransferEncodingName(kind);
  }
  // Identity and unknown kinds give a null pointer, not an exception, so callers have to test the
  // result.
  for (const Kind kind : {Kind::kNone, Kind::k7Bit, Kind::k8Bit, Kind::kBinary, Kind::kUnknown}) {
    EXPECT_EQ(CreateMessageEncoder(kind), nullptr);
  }
}

}  // namespace
}  // namespace qf::mime

/*
 * Checks quoted-printable decoding and encoding with tables of small cases, then with random data.
 * The encoder normalises line ends and closes an unfinished last line with CR LF, so the round
 * trips either remove CR and LF first or compare with a normalised copy. The decoder must give the
 * same bytes however the text is cut into pieces.
 */
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "mime/quoted_printable.h"

namespace qf::mime {
namespace {

using test::Encode;

TEST(QuotedPrintableTest, DecodesEscapesSoftBreaksAndStrayEquals) {
  // Blanks before a line end are dropped only when literal; one written as "=20" stays. An "="
  // needs two hex digits of either case: in "psc=1" there is just one, so both characters stay. At
  // the very end of the text a bare "=" disappears like a soft break.
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"a=3Db", "a=b"},
      {"a=3db", "a=b"},
      {"a=\r\nb", "ab"},
      {"a=\nb", "ab"},
      {"a=20\r\n", "a \r\n"},
      {"a=20\n\nb", "a \r\n\nb"},  // the empty line after it stays
      {"a=", "a"},
      {"a=Zb", "a=Zb"},           // no escape: the "=" stays (RFC 2045 6.7)
      {"a=Ab", "a\xAB"},
      {"a=A.", "a=A."},
      {"ref=od_aui&psc=1", "ref=od_aui&psc=1"},
      {"a=\r\n", "a"},
      {"abc \t\r\n", "abc\r\n"},   // trailing blanks go, line ends stay
      {"x \ty", "x \ty"},
      {"=E9t=E9", "\xE9t\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(c.text), c.bytes) << c.text;
}

TEST(QuotedPrintableTest, DecodingGivesTheSameBytesWhateverThePieces) {
  // Escapes, soft breaks and trailing blanks are packed closely so that small pieces cut through
  // them. The decoder has to hold back an "=" or a blank until the next piece shows what it means.
  const std::string text =
      "Hi there, =\r\nsoft \t \r\n\r\nline=20\r\nnext=20 \n=E9t=e9 =3D=\r\n=Zz=A.x  \r\n"
      "lone\rcr =\nend  =20";
  const std::string whole = DecodeTextWith<DecoderQuotedPrintable>(text);
  EXPECT_EQ(whole, "Hi there, soft\r\n\r\nline \r\nnext \r\n\xE9t\xE9 ==Zz=A.x\r\nlone\rcr end   ");
  for (const std::size_t piece : {1, 2, 3, 5, 7, 100, 4096}) {
    EXPECT_EQ(test::DecodeInChunks<DecoderQuotedPrintable>(text, piece), whole) << "pieces of " << piece;
  }
}

TEST(QuotedPrintableTest, EncodeChunkTakesTheCountItIsGiven) {
  platform::MemoryStream source(std::string("abc=def\r\nrest"));
  EncoderQuotedPrintable encoder;
  // Five bytes end in the middle of the source line, yet the output is closed with CR LF. The
  // position checked next shows that nothing was read ahead.
  EXPECT_EQ(EncodeToText(encoder, source, 5), "abc=3Dd\r\n");
  EXPECT_EQ(source.Position(), 5u);
}

TEST(QuotedPrintableTest, EncodesLineByLine) {
  // A soft break follows as soon as a line reaches 70 characters, even with no more input, so 70 x
  // end in "=\r\n\r\n". A dot is escaped at the start of a line but not inside it.
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"a\tb \r\n.x", "a\tb=20\r\n=2Ex\r\n"},
      {std::string(71, 'x'), std::string(70, 'x') + "=\r\nx\r\n"},
      {std::string(70, 'x'), std::string(70, 'x') + "=\r\n\r\n"},
      {"a=b\x0C\x7F\xE9", "a=3Db=0C=7F=E9\r\n"},
      {"one\rtwo\nthree\r\n\r\n", "one\r\ntwo\r\nthree\r\n\r\n"},
      {"\n", "\r\n"},
      {"", ""},
      {"end ", "end=20\r\n"},
      {"x.y", "x.y\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode<EncoderQuotedPrintable>(c.bytes), c.text) << c.bytes;
}

TEST(QuotedPrintableTest, SoftBreaksKeepLinesAtMost73Characters) {
  const std::string bytes = test::RandomBytes(20000, 3);
  const std::string encoded = Encode<EncoderQuotedPrintable>(bytes);
  ASSERT_FALSE(encoded.empty());
  for (std::size_t start = 0, end; (end = encoded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    // A line of 69 characters can still take a three-character escape, giving 72, and the "=" of
    // the soft break makes 73.
    EXPECT_LE(end - start, 73u);
  }
  // Bytes without line ends come back with one CR LF added.
  std::string plain = bytes;
  std::erase(plain, '\r');
  std::erase(plain, '\n');
  EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(Encode<EncoderQuotedPrintable>(plain)),
            plain + "\r\n");
}

TEST(QuotedPrintableTest, LargeInputsCodeTheSameInEveryBlock) {
  // A CR LF pair placed across the encoder's internal 64 KiB block boundary.
  for (std::size_t before : {65534u, 65535u, 65536u}) {
    // With 65535 bytes before it, the CR ends one block and the LF starts the next; taken as two
    // line ends they would give an empty line. None of the three counts is a multiple of 70, so a
    // soft break cannot cause that sequence either.
    const std::string bytes = std::string(before, 'x') + "\r\ny";
    const std::string encoded = Encode<EncoderQuotedPrintable>(bytes);
    EXPECT_EQ(encoded.find("\r\n\r\n"), std::string::npos) << before;
    EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(encoded), bytes + "\r\n") << before;
  }
  const std::string text = test::RandomBytes(300000, 8);
  std::string lines;  // the same bytes with every CR and LF made a CR LF
  // Each CR and each LF becomes its own CR LF, even where the two were already a pair; only text
  // with such line ends survives the round trip.
  for (char c : text) lines += (c == '\r' || c == '\n') ? std::string("\r\n") : std::string(1, c);
  std::string expected = lines;
  if (expected.substr(expected.size() - 2) != "\r\n") expected += "\r\n";
  EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(Encode<EncoderQuotedPrintable>(lines)), expected);
}


}  // namespace
}  // namespace qf::mime

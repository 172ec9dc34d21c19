// Decoders fed bytes outside their alphabets, and cross-checks of the codecs
// against Python's independent implementations on the same input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "codec_test_util.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/message_encoder.h"
#include "mime/quoted_printable.h"
#include "mime/uuencode.h"
#include "test_certificates.h"

namespace qf::mime {
namespace {

// Output is thrown away; the check is that no other exception type escapes. A MissingColonError
// ends the run for that chunk size, and the next size starts with a fresh decoder.
template <typename D>
void FeedGarbage(const std::string& text) {
  // Sizes 3, 4 and 5 lie around the four-character group, and 4096 is still less than the mixed
  // text, so that one also arrives in more than one chunk.
  for (std::size_t chunk : {1u, 3u, 4u, 5u, 77u, 4096u}) {
    try {
      test::DecodeInChunks<D>(text, chunk);
    } catch (const MissingColonError&) {
      // the only failure a decoder may report
    }
  }
}

TEST(CodecRobustnessTest, EveryByteValueDecodesWithoutReadingOutsideTheTables) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // `all` has a single colon, byte 0x3A. The further ones let the BinHex decoder find a closed
  // block and go on to decode foreign characters.
  const std::string mixed = all + test::RandomBytes(5000, 21) + ":" + all + ":" + all;
  for (const std::string& text : {all, mixed}) {
    FeedGarbage<DecoderMIME>(text);
    FeedGarbage<DecoderMIMELineByLine>(text);
    FeedGarbage<DecoderQuotedPrintable>(text);
    FeedGarbage<DecoderUUE>(text);
    FeedGarbage<DecoderXXE>(text);
    FeedGarbage<DecoderBinHex4>(text);
  }
  // A single foreign character in a group still gives three bytes.
  EXPECT_EQ(DecodeTextWith<DecoderMIME>(std::string("TW\xFFu", 4)).size(), 3u);
}

// Runs a Python snippet with the input file as argv[1]; returns what it prints.
std::string RunPython(const std::string& script, const std::string& input) {
  test::TempDir dir;
  const std::string in_path = dir.Path() + "/in", script_path = dir.Path() + "/s.py",
                    out_path = dir.Path() + "/out";
  // The unnamed stream is closed at the end of the statement, so the data is on disk before Python
  // starts. Binary mode keeps the line ends as they are.
  std::ofstream(in_path, std::ios::binary) << input;
  std::ofstream(script_path) << script;
  const std::string command = "python3 " + script_path + " " + in_path + " > " + out_path;
  // Covers a missing interpreter as well as a failing script. ADD_FAILURE is used because FAIL
  // returns without a value, which a function returning a string cannot do.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "python3 failed";
    return {};
  }
  std::ifstream out(out_path, std::ios::binary);
  std::ostringstream text;
  // Copies the raw bytes, where formatted reading would stop at white space.
  text << out.rdbuf();
  return text.str();
}

TEST(CodecCrossCheckTest, Base64MatchesPython) {
  // 100000 is 3 * 33333 + 1, so the text ends in "==" and padding is compared too.
  const std::string data = test::RandomBytes(100000, 31);
  const std::string python = RunPython(
      "import base64,sys\nsys.stdout.buffer.write(base64.b64encode(open(sys.argv[1],'rb').read()))\n",
      data);
  EXPECT_EQ(test::Encode<EncoderMIME>(data), python);
  EXPECT_EQ(DecodeTextWith<DecoderMIME>(python), data);
}

TEST(CodecCrossCheckTest, UuencodeLinesMatchPython) {
  // Forty full lines of 45 bytes and a short one of 13. The backtick option makes Python write
  // zero as a backtick, as the encoder here does, instead of a blank.
  const std::string data = test::RandomBytes(45 * 40 + 13, 32);
  const std::string python = RunPython(
      "import binascii,sys\nd=open(sys.argv[1],'rb').read()\n"
      "for i in range(0,len(d),45): sys.stdout.buffer.write(binascii.b2a_uu(d[i:i+45],backtick=True))\n",
      data);
  MessageEncoderUUE encoder;
  encoder.Filename = "f";
  platform::MemoryStream source(data), target;
  encoder.EncodeAttachment(source, target);
  std::string ours = target.Data();
  // Python gives only the data lines, so the "begin" line is cut off here, and the zero-length
  // line with "end" below.
  ours = ours.substr(ours.find("\r\n") + 2);
  ours = ours.substr(0, ours.size() - std::string("`\r\nend\r\n").size());
  std::string python_crlf;
  for (char c : python) {
    // Python ends its lines with a bare LF, the encoder with CR LF.
    if (c == '\n') python_crlf += '\r';
    python_crlf += c;
  }
  EXPECT_EQ(ours, python_crlf);
}

TEST(CodecCrossCheckTest, QuotedPrintableDecodingMatchesPython) {
  std::string data = test::RandomBytes(30000, 33);
  // Letters at every third place and some blanks mix plain text with the bytes that need escapes.
  for (std::size_t i = 0; i < data.size(); i += 3) data[i] = static_cast<char>('a' + i % 26);
  for (std::size_t i = 50; i < data.size(); i += 97) data[i] = ' ';
  const std::string encoded = RunPython(
      "import quopri,sys\nsys.stdout.buffer.write(quopri.encodestring(open(sys.argv[1],'rb').read()))\n",
      data);
  const std::string decoded = RunPython(
      "import quopri,sys\nsys.stdout.buffer.write(quopri.decodestring(open(sys.argv[1],'rb').read()))\n",
      encoded);
  // Python must first restore its own text; otherwise its result would be no measure for the
  // decoder.
  ASSERT_EQ(decoded, data);
  EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(encoded), decoded);
}

}  // namespace
}  // namespace qf::mime

namespace qf::mime {
namespace {

// Decodes the lines between "begin" and the end line of a uuencoded or
// xxencoded attachment, one length-prefixed line at a time.
template <typename D>
std::string DecodeFramedLines(const std::string& text) {
  platform::MemoryStream target;
  D decoder;
  decoder.StartDecoding(target);
  std::size_t start = text.find("\r\n") + 2;
  // Each line goes to the decoder without its CR LF. The zero-length line before "end" is passed
  // as well and must add nothing.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string_view line(text.data() + start, end - start);
    // Cannot match a data line: that is a length character plus groups of four, so it is never
    // three characters long.
    if (line == "end") break;
    decoder.DecodeText(line);
  }
  decoder.FinishDecoding();
  return target.TakeData();
}

TEST(CodecRoundTripTest, SeveralMebibytesThroughEveryCodec) {
  // 3 MiB is 45 * 69905 + 3 bytes, so the last line is a short one.
  const std::string data = test::RandomBytes(3u << 20, 77);
  platform::MemoryStream source(data);

  MessageEncoderUUE uue;
  platform::MemoryStream uue_text;
  uue.EncodeAttachment(source, uue_text);
  EXPECT_EQ(DecodeFramedLines<DecoderUUE>(uue_text.Data()), data);

  MessageEncoderXXE xxe;
  platform::MemoryStream xxe_text;
  // The source still stands at its end from the UUE run; attachment encoders go back to the start
  // themselves. For EncodeBinHexFile the test rewinds it explicitly.
  xxe.EncodeAttachment(source, xxe_text);
  EXPECT_EQ(DecodeFramedLines<DecoderXXE>(xxe_text.Data()), data);

  source.Seek(0);
  platform::MemoryStream binhex;
  EncodeBinHexFile("big.bin", source, binhex);
  EXPECT_EQ(DecodeTextWith<DecoderBinHex4>(binhex.Data()), data);

  std::string no_line_ends = data;
  // The quoted-printable encoder takes a lone CR or LF as a line end and writes CR LF, so such
  // bytes would not come back unchanged.
  std::replace(no_line_ends.begin(), no_line_ends.end(), '\r', 'r');
  std::replace(no_line_ends.begin(), no_line_ends.end(), '\n', 'n');
  EXPECT_EQ(DecodeTextWith<DecoderQuotedPrintable>(test::Encode<EncoderQuotedPrintable>(no_line_ends)),
            no_line_ends + "\r\n");
}

}  // namespace
}  // namespace qf::mime

// The message reader on real-world message shapes.
#include <gtest/gtest.h>

#include "record_summary.h"

#include <fstream>
#include <iterator>

#include "message/attachment_file.h"
#include "message_file/message_reader.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/codec.h"

namespace qf::message_file {
namespace {

using message::AttachmentFile;
using message::Message;
using message::TextPart;
using Lines = std::vector<std::string>;

// Puts a carriage return before each line feed without looking for one already there, so "\r\n"
// would become "\r\r\n". Text that has its own line ends is therefore appended outside the call.
std::string Crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The Reset lets a test read several texts into one Message without parts or lines left over from
// the one before.
void Read(Message& m, const std::string& text, bool dot_rule = true) {
  m.Reset();
  ReadMessageFromMemory(m, text, dot_rule, false);
}

std::string FileBytes(const message::MessagePart& part) { return test::AttachmentData(part); }

// The cast to a reference throws when the part is not a TextPart, so using this also checks the
// kind of the part.
const TextPart& Text(const Message& m, std::size_t i) { return dynamic_cast<const TextPart&>(m.MessageParts[i]); }

TEST(MessageClientTest, PlainMessagesAndTheDotRule) {
  Message m;
  // Under the dot rule a leading dot is removed, so "..dot" becomes ".dot" and ".x" becomes "x",
  // and a dot alone ends the message. The blank line before that dot does not reach the body
  // either.
  Read(m, Crlf("Subject: hi\n\nHi\n..dot\n.x\n\n.\nafter the end\n"));
  EXPECT_EQ(m.Subject, "hi");
  EXPECT_EQ(m.Body, (Lines{"Hi", ".dot", "x"}));
  Read(m, Crlf("Subject: raw\n\n.\n.x\nlast"), false);  // a server's raw lines come back as they are
  // The last line counts although no line end follows it.
  EXPECT_EQ(m.Body, (Lines{".", ".x", "last"}));
  Read(m, "");
  EXPECT_TRUE(m.Headers.Empty());
  EXPECT_TRUE(m.Body.empty());
  // Long enough to show that neither a header nor a body line is cut or split at some length.
  const std::string long_line(20000, 'y');
  Read(m, "X-Long: " + long_line + "\r\n\r\n" + long_line + "\r\n");
  EXPECT_EQ(m.Headers.HeaderValue("X-Long"), long_line);
  EXPECT_EQ(m.Body, Lines{long_line});
}

TEST(MessageClientTest, MixedMessageWithPreambleTextAndImage) {
  // The length of 10 is given because the bytes contain a zero, at which a plain string literal
  // would end.
  const std::string image = std::string("\x89PNG\r\n\x1a\n\0\xff", 10) + std::string(300, '\x7f');
  // The encoder is a temporary that lives until the end of the statement, long enough for the
  // call.
  const std::string encoded = mime::EncodeText(*std::make_unique<mime::EncoderMIME>(), image);
  Message m;
  // Blanks after the delimiter, a tab after a header's colon and a space after "base64" are
  // deliberate: none of them may hide the part or its encoding.
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n"
               "This is a multi-part message in MIME format\n\n--b1\nContent-Type: text/plain; charset=utf-8\n\n"
               "Hello\nWorld\n\n--b1  \t\nContent-Type:\timage/png; name=\"C:\\\\tmp\\\\a:b.png\"\n"
               "Content-Transfer-Encoding: base64 \nContent-ID: <img1>\n\n") +
              encoded + "\r\n--b1--\r\nepilogue\r\n");
  EXPECT_EQ(m.Body, (Lines{"This is a multi-part message in MIME format"}));
  EXPECT_EQ(m.Epilogue, (Lines{"epilogue"}));  // it stays after the parts
  ASSERT_EQ(m.MessageParts.Count(), 2u);
  EXPECT_EQ(Text(m, 0).Body, (Lines{"Hello", "World"}));
  EXPECT_EQ(Text(m, 0).CharSet, "utf-8");
  EXPECT_EQ(m.MessageParts[1].ContentType, "image/png");
  // The directory is dropped from the received path and the colon in the rest becomes an
  // underscore.
  EXPECT_EQ(dynamic_cast<const AttachmentFile&>(m.MessageParts[1]).FileName, "a_b.png");
  EXPECT_EQ(m.MessageParts[1].ContentID(), "<img1>");
  EXPECT_EQ(FileBytes(m.MessageParts[1]), image);
  EXPECT_EQ(m.MessageParts[0].ParentPart, -1);
  EXPECT_EQ(m.MessageParts[1].ParentPart, -1);
}

TEST(MessageClientTest, NestedPartsPointToTheirContainer) {
  Message m;
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=outer\n\n--outer\n"
               "Content-Type: multipart/alternative; boundary=inner\n\n--inner\nContent-Type: text/plain\n\nplain\n"
               "--inner\nContent-Type: text/html\n\n<p>html</p>\n--inner--\n--outer\n"
               "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=notes.txt\n\n"
               "line one\nline two\n--outer--\n"));
  ASSERT_EQ(m.MessageParts.Count(), 4u);
  std::vector<int> parents;
  for (std::size_t i = 0; i < 4; ++i) parents.push_back(m.MessageParts[i].ParentPart);
  // The multipart/alternative is itself part 0, and its two texts point to it. The last part
  // follows the inner closing delimiter and so is back at the top level.
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 0, -1}));
  EXPECT_EQ(Text(m, 2).Body, Lines{"<p>html</p>"});
  // The line end before the boundary is no data.
  EXPECT_EQ(FileBytes(m.MessageParts[3]), "line one\r\nline two");
}

TEST(MessageClientTest, DamagedStructuresKeepWhatCanBeRead) {
  Message m;
  // Truncated right after a boundary line: no error, the parts so far stay.
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
               "kept\n--b\n"));
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  EXPECT_EQ(Text(m, 0).Body, Lines{"kept"});
  // A broken BinHex attachment goes; the part after it is still a part.
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
               "Content-Type: application/mac-binhex40\n\nno colons here\n--b\nContent-Type: text/plain\n\nafter\n"
               "--b--\n"));
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  EXPECT_EQ(Text(m, 0).Body, Lines{"after"});
  EXPECT_TRUE(m.Body.empty());
  // A part cut off by the end of the message keeps its last line end.
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
               "Content-Type: application/x-data\n\nabc\n"));
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  EXPECT_EQ(FileBytes(m.MessageParts[0]), "abc\r\n");
}

TEST(MessageClientTest, BinHexAttachmentsDecodeToTheirDataFork) {
  const std::string data = "resource-free data fork \x01\x02\xff";
  platform::MemoryStream source(data);
  platform::MemoryStream binhex;
  mime::EncodeBinHexFile("doc.txt", source, binhex);
  Message m;
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
               "Content-Type: application/mac-binhex40; name=doc.txt\n\n") +
              binhex.Data() + "\r\n--b--\r\n");
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  // No Content-Transfer-Encoding was sent; the content type alone selects this decoding.
  EXPECT_EQ(m.MessageParts[0].ContentTransfer.Text(), "binhex40");
  // The data comes back without the file name and framing that BinHex puts around it.
  EXPECT_EQ(FileBytes(m.MessageParts[0]), data);
}

TEST(MessageClientTest, SinglePartBodiesAreDecodedIntoTheBody) {
  Message m;
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
               "Content-Transfer-Encoding: quoted-printable\n\nGr=FC=DFe, a long=\n line\n"));
  // The bytes stay in the message's own charset: =FC is the single byte \xFC, not its UTF-8 form.
  // The equals sign at the line's end joins it to the next. The literal is split because "e" would
  // otherwise extend the hexadecimal escape.
  EXPECT_EQ(m.Body, Lines{"Gr\xFC\xDF" "e, a long line"});
  EXPECT_EQ(m.MessageParts.Count(), 0u);
  EXPECT_TRUE(m.OnePartMime);
}

TEST(MessageClientTest, UuencodedBlocksInsideText) {
  Message m;
  // In the data line "#" gives a length of 3 (35 - 32), and "86)C" decodes to "abc". The last line
  // has the look of a block's start, but no data follows it and it stays text.
  Read(m, Crlf("Subject: uu\n\nbefore\nbegin 644 a.bin\n#86)C\n`\nend\nafter\nbegin 100 meters to go\n"));
  EXPECT_EQ(m.Body, (Lines{"before", "after", "begin 100 meters to go"}));
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  EXPECT_EQ(dynamic_cast<const AttachmentFile&>(m.MessageParts[0]).FileName, "a.bin");
  EXPECT_EQ(m.MessageParts[0].ContentTransfer.Text(), "UUE");
  EXPECT_EQ(FileBytes(m.MessageParts[0]), "abc");
}

TEST(MessageClientTest, TheEpilogueIsNoPartOfTheLastAttachment) {
  // Whatever follows the two closing hyphens on that line, the multipart is closed, and the words
  // after them go neither into the data nor into the epilogue.
  for (const char* close : {"--b--", "--b-->", "--b-- trailing words"}) {
    SCOPED_TRACE(close);
    Message m;
    Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                 "Content-Type: application/octet-stream; name=a.bin\nContent-Transfer-Encoding: base64\n\n"
                 "YWJjZGVmZw==\n" + std::string(close) + "\nThis is the epilogue, not data.\n"));
    ASSERT_EQ(m.MessageParts.Count(), 1u);
    EXPECT_EQ(FileBytes(m.MessageParts[0]), "abcdefg");
    EXPECT_EQ(m.Epilogue, (Lines{"This is the epilogue, not data."}));
  }
  // Base64 data ends at the first line that is not base64.
  Message m;
  Read(m, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
               "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n"
               "YWJj\nnot base64 at all!\nZGVm\n--b--\n"));
  ASSERT_EQ(m.MessageParts.Count(), 1u);
  EXPECT_EQ(FileBytes(m.MessageParts[0]), "abc");
  // One foreign byte anywhere in a long line ends the data there too: bytes
  // just outside each range of the alphabet, and one with the high bit set.
  const std::string good(76, 'Q');  // "QQQQ" is three bytes of data each
  for (const char foreign : {'@', '[', '`', '{', ':', ',', '-', '\x80', '\xC1', '\0'}) {
    // The first and last bytes of the line, one in the middle, and both sides of the border at 16
    // bytes.
    for (const std::size_t at : {0u, 15u, 16u, 40u, 75u}) {
      // The cast makes the trace show a value from 0 to 255, as char may be signed.
      SCOPED_TRACE(std::to_string(static_cast<unsigned char>(foreign)) + " at " + std::to_string(at));
      std::string bad = good;
      bad[at] = foreign;
      Message m2;
      // The zero byte survives on the way in, because both the concatenation and Crlf go by the
      // string's length and not by a terminator.
      Read(m2, Crlf("MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                    "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n" +
                    good + "\n" + bad + "\n" + good + "\n--b--\n"));
      ASSERT_EQ(m2.MessageParts.Count(), 1u);
      // 76 characters are 19 groups of four, or 57 bytes: the first line alone. The line with the
      // foreign byte adds nothing, not even the valid groups before it, and the good line after it
      // is no longer read.
      EXPECT_EQ(FileBytes(m2.MessageParts[0]).size(), 57u);
    }
  }
}

// Calls ReadFromStream directly, because the Read helper resets the message itself and would hide
// a missing reset.
TEST(MessageClientTest, ReadFromStreamResetsAndReadsInPlace) {
  Message m;
  m.Subject = "stale";
  platform::MemoryStream stream(Crlf("Subject: fresh\n\nbody\n"));
  ReadFromStream(m, stream, true);
  EXPECT_EQ(m.Subject, "fresh");
  EXPECT_TRUE(m.Body.empty());  // headers only
}

}  // namespace
}  // namespace qf::message_file

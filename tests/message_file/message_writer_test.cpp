// The message writer: exact output for the layouts and rules that matter.
#include <gtest/gtest.h>

#include "test_certificates.h"
#include "../message/time_zone_guard.h"
#include "message/attachment_file.h"
#include "message_file/content_parameters.h"
#include "message_file/message_reader.h"
#include "message_file/message_writer.h"
#include "message_file/mime_boundary_strings.h"

namespace qf::message_file {
namespace {

using message::Message;

// Repeatable boundaries: each one is "0...0" with "=_" at the same place.
class WriterTest : public ::testing::Test {
 protected:
  // Dates the writer sets anew are compared as text ending in +0000, so the local zone is pinned
  // to UTC. The boundary source is static, and a fixed 0.0 makes generated boundaries repeatable.
  WriterTest() : zone_("UTC0") {
    MIMEBoundaryStrings::SetRandomSource([] { return 0.0; });
  }
  // Puts the default source back, because the setting belongs to the class and would otherwise
  // carry over into later tests in the same process.
  ~WriterTest() override { MIMEBoundaryStrings::SetRandomSource(nullptr); }

  // Writes to memory in message-file form: a line starting with a dot gets a second one, and a
  // line with a single dot ends the text. The record is taken by non-const reference, so a test
  // can write it, change a field and write it again.
  static std::string Written(Message& m, bool headers_only = false) {
    platform::MemoryStream out;
    WriteToStream(m, out, headers_only, FileForm::kMessageFile);
    return out.Data();
  }
  // Puts a CR before each LF so that expected texts can be spelled with plain \n. The input must
  // not hold CRLF already, or it would turn into CR CR LF.
  static std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  // The text is given with \n and in message-file form, so the reader takes one dot off each
  // stuffed line. A record that is read into twice holds the values of the second text, which some
  // tests rely on.
  static void Read(Message& m, const std::string& text) {
    platform::MemoryStream in(Crlf(text));
    ReadFromStream(m, in, false);
  }
  // The returned reference points to a part inside the message, so it may be used only while the
  // message lives. The cast throws std::bad_cast if the new part is of another kind, which fails
  // the test at once.
  static message::AttachmentFile& Attach(Message& m, const std::string& data) {
    auto& att = dynamic_cast<message::AttachmentFile&>(m.CreateAttachmentPart({}));
    platform::MemoryStream source(data);
    att.ImportStream(source);
    return att;
  }

  // Lives as long as the fixture, which GoogleTest builds anew for each test.
  test::TimeZoneGuard zone_;
};

TEST_F(WriterTest, PlainRecordWithDotLinesAndHeadersOnly) {
  Message m;
  // The body line "...x" is held as "..x" after reading, and stuffing brings the third dot back on
  // writing. Equal text therefore shows that both steps took place.
  Read(m, "Subject: Hi\nDate: Tue, 1 Dec 2026 09:00:00 +0000\nX-Priority: 3\n\nHello\n...x\n");
  const std::string header =
      "Subject: Hi\nDate: Tue, 1 Dec 2026 09:00:00 +0000\nX-Priority: 3\nContent-Type: text/plain\n";
  EXPECT_EQ(Written(m), Crlf(header + "\nHello\n...x\n\n.\n"));
  // With headers only, the output stops after the last header line; even the empty line that would
  // separate the body is left out.
  EXPECT_EQ(Written(m, true), Crlf(header));
}

TEST_F(WriterTest, AsAMessageNoLineIsStuffedAndNothingClosesOrPadsTheFile) {
  const std::string header = "Subject: Hi\nDate: Tue, 1 Dec 2026 09:00:00 +0000\nContent-Type: text/plain\n";
  const struct {
    const char* body;  // as the server sends it
  } cases[] = {{"Hello\n.\n...x\n"}, {"Hello\n\n"}, {".\n"}, {"last line without end"}};
  // The body is read with the dot rule off, so a line with a single dot is content and does not
  // end the message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Message m;
    ReadMessageFromMemory(m, Crlf("Subject: Hi\nDate: Tue, 1 Dec 2026 09:00:00 +0000\n\n" + std::string(c.body)), false,
                          false);
    platform::MemoryStream out;
    WriteToStream(m, out, false, FileForm::kMessage);
    std::string body = Crlf(c.body);
    // A last line without an end gets one when written, so "last line without end" grows by CRLF
    // while the other bodies stay as they are. The size check comes first because size() - 2 would
    // wrap around on a shorter string and make substr throw.
    if (body.size() < 2 || body.substr(body.size() - 2) != "\r\n") body += "\r\n";
    EXPECT_EQ(out.Data(), Crlf(header + "\n") + body);
  }
  // The same rule inside a multipart message, where the lines pass through a part instead of the
  // plain body.
  Message mime;
  ReadMessageFromMemory(mime,
                        Crlf("Subject: M\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                             "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\n.x\n.\n--b--\n"),
                        false, false);
  platform::MemoryStream out;
  WriteToStream(mime, out, false, FileForm::kMessage);
  EXPECT_NE(out.Data().find("\r\n.x\r\n.\r\n"), std::string::npos) << out.Data();
  // The source holds no two dots in a row, so finding any would mean that a line was stuffed.
  EXPECT_EQ(out.Data().find(".."), std::string::npos) << out.Data();
}

// A header whose value the record still holds is written as it was received:
// the sender's spelling, folding and time zone stay, and so do lines that
// could not be encoded back the same (an unknown charset, a character split
// over two encoded words). Only a changed value is written anew.
TEST_F(WriterTest, UnchangedHeadersStayAsReceived) {
  // In the third row the byte C3 begins a two-byte UTF-8 character that never comes, so the record
  // holds U+FFFD (EF BF BD) in its place. Encoding that value again could not give =C3, which is
  // why the received line has to be kept.
  const struct {
    const char* received;  // the header line(s) as received
    const char* subject;   // what the record holds
  } cases[] = {
      {"Subject: =?big5_tw?b?pKSk5aVEpq4=?=", ""},
      {"Subject: =?UTF-8?B?w6TDtsM=?= =?UTF-8?B?vMOkw7bDvA==?=", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC"},
      {"Subject: =?UTF-8?Q?a?= =?UTF-8?Q?=C3?=", "a\xEF\xBF\xBD"},
      {"Subject: plain words\n\tfolded here", "plain words folded here"},
      {"Subject: x\nDate: Tue, 20 Mar 2016 17:19:17 +0100", "x"},
      {"Subject: x\nFrom: Ann Example <ann@example.org>\nTo: <a@x><b@y>", "x"},
      {"Subject: x\nMIME-Version: 1.0 (produced by hand)\nContent-Type: TEXT/plain;\n charset=utf-8", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    Message m;
    Read(m, std::string(c.received) + "\n\nbody\n");
    EXPECT_EQ(m.Subject, c.subject);
    const std::string written = Written(m, true);
    // Compares only the start, since the writer may add headers such as Content-Type after the
    // received ones.
    EXPECT_TRUE(written.starts_with(Crlf(std::string(c.received) + "\n"))) << written;
    Message back;
    Read(back, Written(m));
    EXPECT_EQ(back.Subject, c.subject);
  }
  Message m;
  Read(m, "Subject: =?UTF-8?B?w6TDtsM=?= =?UTF-8?B?vMOkw7bDvA==?=\nDate: Tue, 20 Mar 2016 17:19:17 +0100\n\nbody\n");
  m.Subject = "\xC3\xA9";
  // Dates count in days, so a minute is 1/1440. 17:19:17 +0100 is 16:19:17 UTC, and the added
  // minute gives 16:20:17 +0000. The weekday is worked out from the date too: the received Tue
  // becomes Sun.
  m.Date += 1.0 / 1440;  // a minute later
  const std::string written = Written(m, true);
  // The new subject is one character that ISO-8859-1 can hold, so it goes out as the single byte
  // E9 in a Q-encoded word, not as UTF-8.
  EXPECT_NE(written.find("Subject: =?ISO-8859-1?Q?=E9?=\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Date: Sun, 20 Mar 2016 16:20:17 +0000\r\n"), std::string::npos) << written;
}

TEST_F(WriterTest, AnAddressListWithoutCommasReachesEveryone) {
  Message m;
  Read(m, "To: Bob Dunite <bob@extern> Bobby Dunite <bobby@extern>\nSubject: x\n\nbody\n");
  EXPECT_EQ(m.Recipients.Count(), 2u);
  // Changing one entry is enough to have the whole header rebuilt, so Bob's unchanged entry gets
  // quotes round its name as well.
  m.Recipients[1].Name = "Robert Dunite";  // changed: the list is written anew, with its commas
  EXPECT_NE(Written(m, true).find("To: \"Bob Dunite\" <bob@extern>, \"Robert Dunite\" <bobby@extern>\r\n"),
            std::string::npos)
      << Written(m, true);
  Message back;
  Read(back, Written(m));
  EXPECT_EQ(back.Recipients.Count(), 2u);
  Read(back, "To: <a@x><b@y>\nSubject: x\n\nbody\n");  // an address in angle brackets ends its item
  // Stops the test here on a wrong count, because the next line reads the second entry. The record
  // held two recipients before this read, so a count of two also shows that the list was replaced
  // and not added to.
  ASSERT_EQ(back.Recipients.Count(), 2u);
  EXPECT_EQ(back.Recipients[1].Address, "b@y");
}

TEST_F(WriterTest, DateAndPriorityRules) {
  Message m;
  Read(m, "Subject: x\n\nbody\n");  // received without a Date: none is made up
  EXPECT_EQ(Written(m).find("Date: "), std::string::npos);
  Message composed;  // nothing received: dated when written
  composed.Subject = "new";
  EXPECT_NE(Written(composed).find("\r\nDate: "), std::string::npos);
  Read(m, "Subject: x\nDate: not a date at all\n\nbody\n");  // unreadable: kept as received
  EXPECT_NE(Written(m).find("\r\nDate: not a date at all\r\n"), std::string::npos);
  // The record has an unreadable date at this point; setting the priority adds its own header
  // line.
  m.Priority = message::mpHighest;
  EXPECT_NE(Written(m).find("X-Priority: 1\r\n"), std::string::npos);
}

TEST_F(WriterTest, BccOnlyInFileForm) {
  Message m;
  Read(m, "Subject: x\nBcc: hidden@example.org\n\nbody\n");
  // Looks for the bare word anywhere in the output, so neither the header name nor a trace of it
  // may reach the stream.
  EXPECT_EQ(Written(m).find("Bcc"), std::string::npos);
  const test::TempDir temp;
  const std::string path = temp.Path() + "/bcc_test.eml";
  // What brings the Bcc line out is writing through WriteToFile. The form is the plain message
  // form, and a stream written in the same record's name above did not carry the header.
  WriteToFile(m, path, false, FileForm::kMessage);
  platform::FileStream file(path, platform::FileStream::Mode::kRead);
  std::string scratch;
  EXPECT_NE(std::string(file.ReadView(-1, scratch)).find("Bcc: hidden@example.org\r\n"), std::string::npos);
  // The record must come back with this flag cleared, since the same record may be written to a
  // stream afterwards.
  EXPECT_FALSE(m.SavingToFile);
}

TEST_F(WriterTest, SinglePartQuotedPrintableIsReencodedWhole) {
  Message m;
  Read(m, "Subject: q\nMIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
          "Content-Transfer-Encoding: quoted-printable\nDate: Tue, 1 Dec 2026 09:00:00 +0000\n\nGr=FC=DFe\n");
  // The umlauts are decoded on reading and come out as the same =FC and =DF in the received
  // charset. Unlike the plain text record, no empty line stands before the closing dot here.
  EXPECT_EQ(Written(m), Crlf("Subject: q\nMIME-Version: 1.0\nContent-Type: text/plain; charset=iso-8859-1\n"
                             "Content-Transfer-Encoding: quoted-printable\nDate: Tue, 1 Dec 2026 09:00:00 +0000\n\n"
                             "Gr=FC=DFe\n.\n"));
}

TEST_F(WriterTest, OnePartAttachmentKeepsItsNameAndBytes) {
  Message m;
  Read(m, "Subject: scan\nMIME-Version: 1.0\nContent-Type: application/pdf; name=\"scan.pdf\"\n"
          "Content-Transfer-Encoding: base64\nDate: Tue, 1 Dec 2026 09:00:00 +0000\n\nJVBERi0xLjQK\n");
  // The headers that describe the content move behind Date, although Content-Type was received
  // before it.
  EXPECT_EQ(Written(m), Crlf("Subject: scan\nMIME-Version: 1.0\nDate: Tue, 1 Dec 2026 09:00:00 +0000\n"
                             "Content-Type: application/pdf; name=\"scan.pdf\"\n"
                             "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n\n.\n"));
}

TEST_F(WriterTest, NestedPartsWithAttachmentLayout) {
  Message m;
  Read(m, "Subject: n\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=o\n"
          "Date: Tue, 1 Dec 2026 09:00:00 +0000\n\n--o\nContent-Type: multipart/alternative; boundary=i\n\n--i\n"
          "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\nplain\n--i\nContent-Type: text/html\n"
          "Content-Transfer-Encoding: 7bit\n\n<p>html</p>\n--i--\n--o\nContent-Type: text/plain; name=a.txt\n"
          "Content-Disposition: attachment\nContent-Transfer-Encoding: 7bit\n\n..end\nlast\n--o--\n");
  // The boundaries, the empty preamble and the part headers stay as
  // received; no empty line follows a closing delimiter that the message did
  // not have.
  EXPECT_EQ(Written(m),
            Crlf("Subject: n\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=o\n"
                 "Date: Tue, 1 Dec 2026 09:00:00 +0000\n\n--o\n"
                 "Content-Type: multipart/alternative; boundary=i\n\n--i\n"
                 "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\nplain\n\n--i\n"
                 "Content-Type: text/html\nContent-Transfer-Encoding: 7bit\n\n<p>html</p>\n\n--i--\n--o\n"
                 "Content-Type: text/plain; name=a.txt\nContent-Transfer-Encoding: 7bit\n"
                 "Content-Disposition: attachment\n\n..end\nlast\n--o--\n\n.\n"));
}

TEST_F(WriterTest, LongQuotedPrintableLinesAreSoftBroken) {
  Message m;
  m.Subject = "qp";
  m.Date = 1;
  auto& part = m.MessageParts.Add(std::make_unique<message::TextPart>(&m.MessageParts,
                                                                     std::vector<std::string>{std::string(80, 'a')}));
  part.ContentType = "text/plain";
  const std::string text = Written(m);
  // No transfer encoding is set, yet the 80 characters come out as quoted-printable: 70, a soft
  // break "=", then the other 10. The leading empty line in the search text ties the match to the
  // start of the body.
  EXPECT_NE(text.find("\r\n\r\n" + std::string(70, 'a') + "=\r\n" + std::string(10, 'a') + "\r\n"), std::string::npos)
      << text;
}

TEST_F(WriterTest, AttachmentBytesSurviveWhateverTheyHold) {
  // Lone CRs and LFs, a trailing line end, a forwarded message.
  const std::string cases[] = {"a\rb\nc\r\n", "text\r\n", "no end", "", std::string("\0\x80\r", 3)};
  for (const std::string& data : cases) {
    // Each kind of data goes through each requested encoding. Only the bytes read back are
    // checked, so the writer is free to use another encoding than the one asked for.
    for (const char* transfer : {"7bit", "quoted-printable", "binary", "base64", "binhex40", ""}) {
      SCOPED_TRACE(std::string(transfer) + " " + std::to_string(data.size()));
      Message m;
      m.SetEncoding(message::MessageEncoding::meMIME);
      m.Body = {"see attached"};
      // Keeps the body text as the preamble, so the attachment is the one part read back. Without
      // this setting the text becomes a part of its own, as in the test of non-ASCII names.
      m.ConvertPreamble = false;
      auto& att = Attach(m, data);
      att.ContentTransfer = mime::TransferEncoding::Parse(transfer);
      att.ContentType = "application/octet-stream";
      att.FileName = "d.bin";
      const std::string text = Written(m);
      Message back;
      platform::MemoryStream in(text);
      ReadFromStream(back, in, false);
      ASSERT_EQ(back.MessageParts.Count(), 1u);
      platform::Stream& got = dynamic_cast<message::Attachment&>(back.MessageParts[0]).OpenForReading();
      std::string scratch;
      EXPECT_EQ(std::string(got.ReadView(-1, scratch)), data);
    }
  }
}

TEST_F(WriterTest, ForwardedMessagesAreNeverBase64) {
  Message m;
  m.SetEncoding(message::MessageEncoding::meMIME);
  m.Body = {"fwd"};
  auto& att = Attach(m, "Subject: inner\r\n\r\nhello\r\n");
  att.ContentType = "message/rfc822";
  // The test sets no transfer encoding itself. MIME does not allow base64 on message/rfc822, so
  // the writer has to pick one that leaves the inner message readable.
  EXPECT_NE(Written(m).find("Content-Transfer-Encoding: 7bit\r\n"), std::string::npos);
}

// A received boundary stays unless the content, as it is written now, holds it:
// text decoded from quoted-printable ("=2D-b") would write it out plain, and a
// line of an attachment may hold it anywhere, even across reading blocks. The
// new boundary is the same every time the message is written.
TEST_F(WriterTest, BoundaryStaysUnlessTheWrittenContentHoldsIt) {
  // Drops the fixture's constant source, which would give equal boundaries on every write by
  // itself and make the last check of the loop meaningless.
  MIMEBoundaryStrings::SetRandomSource(nullptr);
  // The 65534 letters and the x fill offsets 0 to 65534, so the first dash is at 65535 and the
  // second at 65536, on either side of the 64 KiB mark.
  const std::string straddling = std::string(65534, 'a') + "x--b y";
  // The row with "=2D-B" decodes to "--B" in the middle of a line and still costs the boundary its
  // place: the search ignores case and does not look at line starts only.
  const struct {
    std::string part;  // headers and body of the one part
    bool kept;
  } cases[] = {
      {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nLS1iCg==\n", true},  // "--b" in base64
      {"Content-Type: text/plain\n\ntext about --c\n", true},
      {"Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n=2D-b\n", false},
      {"Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nsee =2D-B, said he\n", false},
      {"Content-Type: text/plain; name=a.txt\nContent-Disposition: attachment\nContent-Transfer-Encoding: 7bit\n\n" +
           straddling + "\n",
       false},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters because the last part is over 64 KiB long.
    SCOPED_TRACE(c.part.substr(0, 80));
    const std::string received =
        Crlf("Subject: b\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n" + c.part + "--b--\n");
    Message m;
    ReadMessageFromMemory(m, received, false, false);
    const std::string written = Written(m);
    Message back;
    // Written uses message-file form, so this read needs the dot rule, unlike the read of the
    // received text.
    ReadMessageFromMemory(back, written, true, false);
    ASSERT_EQ(back.MessageParts.Count(), 1u) << written.substr(0, 400);
    // An empty stack means that every multipart opened while reading was also closed.
    EXPECT_EQ(back.BoundaryStack.Count(), 0u);
    EXPECT_EQ(written.find("boundary=b\r\n") != std::string::npos, c.kept) << written.substr(0, 400);
    Message again;
    ReadMessageFromMemory(again, received, false, false);
    // A second record read from the same bytes must choose the same boundary, so a replacement has
    // to depend on the message and not on chance.
    EXPECT_EQ(Written(again), written);
  }
}

// A name the program writes goes in RFC 2231 form in filename= (continued over
// lines when long) and as an encoded word in name=; both read back.
TEST_F(WriterTest, NewNonAsciiNamesUseBothForms) {
  // The first literal is split after \x9C because the b that follows is a hex digit and would be
  // taken into the escape.
  for (const std::string& name : {std::string("\xC3\x9C" "bersicht.pdf"), "M\xC3\xA4rz " + std::string(70, 'x') + ".pdf"}) {
    SCOPED_TRACE(name);
    Message m;
    m.Subject = "n";
    m.Body = {"see"};
    Attach(m, "%PDF-").FileName = name;
    const std::string written = Written(m);
    // The two names are 14 and 80 bytes long, so 40 simply tells them apart; it is not a limit of
    // the writer.
    const bool long_name = name.size() > 40;
    EXPECT_NE(written.find(long_name ? "filename*0*=UTF-8''M%C3%A4rz%20" : "filename*=UTF-8''%C3%9Cbersicht.pdf"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("name=\"=?"), std::string::npos) << written;
    Message back;
    ReadMessageFromMemory(back, written, true, false);
    // The body text is the first part here, which puts the attachment at index 1.
    ASSERT_EQ(back.MessageParts.Count(), 2u);
    EXPECT_EQ(dynamic_cast<message::Attachment&>(back.MessageParts[1]).FileName, name);
    EXPECT_EQ(Written(back), written) << "written again, the parameters stay as they are";
  }
}

TEST_F(WriterTest, ParametersPartHeadersAndOrganizationSurvive) {
  Message m;
  Read(m, "Subject: p\nOrganization: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_AG?=\nMIME-Version: 1.0\n"
          "Content-Type: multipart/related; type=\"text/html\"; boundary=r\n\n--r\n"
          "Content-Type: text/plain; charset=utf-8; format=flowed; delsp=yes\n\nflowed \n--r\n"
          "Content-Type: image/png\nContent-Location: logo.png\nContent-Description: the logo\n"
          "Content-Transfer-Encoding: base64\n\niVBORw0K\n--r--\n");
  const std::string text = Written(m);
  // The search text stops at "boundary=", so the test leaves open which boundary is written.
  EXPECT_NE(text.find("Content-Type: multipart/related; type=\"text/html\"; boundary="), std::string::npos) << text;
  EXPECT_NE(text.find("format=flowed; delsp=yes"), std::string::npos) << text;
  EXPECT_NE(text.find("Content-Location: logo.png\r\n"), std::string::npos);
  EXPECT_NE(text.find("Content-Description: the logo\r\n"), std::string::npos);
  Message back;  // encoded once when written, so it reads back as it was
  platform::MemoryStream in(text);
  ReadFromStream(back, in, false);
  EXPECT_EQ(back.Organization, "Gr\xC3\xBC\xC3\x9F" "e AG");
}

TEST_F(WriterTest, RawModeAndRefusedStructures) {
  Message m;
  m.NoEncode = true;
  m.Headers.Lines = {"Subject: raw", "X-Any: thing"};
  m.Body = {".dot", "line"};
  // Raw mode writes the header lines as they stand and adds neither Date nor Content-Type, but the
  // dot rule still applies: ".dot" becomes "..dot" and a single dot closes the text.
  EXPECT_EQ(Written(m), Crlf("Subject: raw\nX-Any: thing\n\n..dot\nline\n.\n"));
  Message orphan;
  orphan.SetEncoding(message::MessageEncoding::meMIME);
  orphan.MessageParts.Add(std::make_unique<message::TextPart>(&orphan.MessageParts));
  auto& part = orphan.MessageParts.Add(std::make_unique<message::TextPart>(&orphan.MessageParts));
  // The message has parts 0 and 1 only, so the index points nowhere and the writer must throw
  // instead of placing the part somewhere.
  part.ParentPart = 5;  // no such multipart part
  EXPECT_THROW(Written(orphan), platform::Error);
}

TEST(RemoveParameterTest, ThePartsExamples) {
  // A parameter at the end goes together with the semicolon before it. One in the middle goes with
  // the semicolon after it, so the spaces on both sides remain and the result has two in a row.
  EXPECT_EQ(RemoveParameter("text/plain; charset=us-ascii", "charset"), "text/plain");
  EXPECT_EQ(RemoveParameter("text/plain; charset=x; format=flowed", "charset"), "text/plain;  format=flowed");
  // The semicolon inside the quotes belongs to the value and does not end it.
  EXPECT_EQ(RemoveParameter("text/plain; name=\"a;b\"", "name"), "text/plain");
  // Whole names only, and every RFC 2231 form of the name.
  EXPECT_EQ(RemoveParameter("text/plain; name=\"charset.txt\"; charset=utf-8", "charset"),
            "text/plain; name=\"charset.txt\"");
  EXPECT_EQ(RemoveParameter("text/plain; name=\"charset.txt\"; charset=utf-8", "name"), "text/plain;  charset=utf-8");
  // Both numbered pieces count as the one parameter filename, so a single call removes them all.
  EXPECT_EQ(RemoveParameter("attachment; filename*0=\"long \"; filename*1=\"name.pdf\"", "filename"), "attachment");
  EXPECT_EQ(RemoveParameter("attachment; filename*=UTF-8''x; size=3", "filename"), "attachment;  size=3");
  EXPECT_EQ(RemoveParameter("text/plain", "charset"), "text/plain");
}

}  // namespace
}  // namespace qf::message_file

/*
 * Feeds raw header lines to a message and checks the fields that InterpretHeaders() derives from
 * them. The fixture resets one message before each block, so a field that a block doesn't mention
 * must show its default and not a value from the block before. Lines are unfolded first, address
 * lists are split next, and only then are encoded names decoded; the tests fail if that order
 * changes. The smaller parsers for charset, boundary, priority and newsgroups are also called
 * directly with odd input.
 */
#include <gtest/gtest.h>

#include "message/header_interpretation.h"
#include "message/internet_date.h"
#include "time_zone_guard.h"

namespace qf::message {
namespace {

class HeaderInterpretationTest : public ::testing::Test {
 protected:
  void Interpret(std::vector<std::string> lines) {
    message_.Reset();
    message_.Headers.Lines = std::move(lines);
    message_.InterpretHeaders();
  }
  // In a POSIX zone string the sign is reversed, so "CET-1" is one hour ahead of UTC. It keeps
  // date results independent of the machine's own zone.
  test::TimeZoneGuard zone_{"CET-1"};
  Message message_;
};

TEST_F(HeaderInterpretationTest, FillsTheRecordFromAFullHeaderBlock) {
  Interpret({
      "Return-Path: <bounce@example.org>",
      "From: =?ISO-8859-1?Q?Andr=E9?= <andre@example.org>",
      "To: Ann <ann@example.org>, bob@example.org",
      "Cc: \"Carol, C.\" <carol@example.org>",
      "Bcc: undisclosed-recipients:;",
      "Reply-To: Replies <replies@example.org>",
      "Sender: Robot <robot@example.org>",
      "Subject: =?UTF-8?B?SGVsbG8=?=",
      "\t=?UTF-8?Q?_w=C3=B6rld?=",
      "Subject: second subject is ignored",
      "Date: Tue, 15 Nov 1994 08:12:31 +0200",
      "Message-ID: abc@host",
      "Newsgroups: comp.lang.c++, \"odd, name\", alt.test",
      "Organization: =?utf-8?q?not_decoded?=",
      "References: <a@x> <b@x>",
      "Disposition-Notification-To: Ann <ann@example.org>",
      "Return-Receipt-To: other@example.org",
      "X-Priority: 2 (High)",
      "MIME-Version: 1.0",
      "Content-Type: text/html; charset=iso-8859-2; format=flowed",
      "Content-Transfer-Encoding: quoted-printable",
      "Content-Disposition: inline; filename=x.html",
  });
  const Message& m = message_;
  EXPECT_EQ(m.ContentType, "text/html");
  EXPECT_EQ(m.CharSet, "ISO-8859-2");
  EXPECT_EQ(m.ContentTransferEncoding.Text(), "quoted-printable");
  EXPECT_TRUE(m.ContentTransferEncoding == mime::TransferEncodingKind::kQuotedPrintable);
  EXPECT_EQ(m.ContentDisposition, "inline; filename=x.html");
  // The blank comes from the "_" inside the second word, as the fold between two encoded words is
  // dropped. The later Subject line has no effect.
  EXPECT_EQ(m.Subject, "Hello w\xC3\xB6rld");
  ASSERT_EQ(m.FromList.Count(), 1u);
  EXPECT_EQ(m.FromList[0], EmailAddressItem("andre@example.org", "Andr\xC3\xA9"));
  // The header had no angle brackets; MessageId() returns the value with them.
  EXPECT_EQ(m.MessageId(), "<abc@host>");
  // A comma inside quotes does not split the list, and the quotes remain part of the entry.
  EXPECT_EQ(m.NewsGroups, (std::vector<std::string>{"comp.lang.c++", "\"odd, name\"", "alt.test"}));
  ASSERT_EQ(m.Recipients.Count(), 2u);
  EXPECT_EQ(m.Recipients[0], EmailAddressItem("ann@example.org", "Ann"));
  EXPECT_EQ(m.CCList[0], EmailAddressItem("carol@example.org", "Carol, C."));
  EXPECT_TRUE(m.BccList.Empty());
  EXPECT_EQ(m.Organization, "not decoded");  // decoded: the writer encodes it again
  // Disposition-Notification-To wins when both receipt headers are present. Return-Receipt-To
  // serves only as the fallback, tested below.
  EXPECT_EQ(m.ReceiptRecipient, EmailAddressItem("ann@example.org", "Ann"));
  EXPECT_EQ(m.References, "<a@x> <b@x>");
  EXPECT_EQ(m.ReplyTo[0], EmailAddressItem("replies@example.org", "Replies"));
  // Dates are kept in local time: 08:12:31 +0200 is 06:12:31 UTC, which is 07:12:31 in the zone
  // set by the fixture.
  EXPECT_TRUE(platform::SameDateTime(m.Date, platform::EncodeDateTime({1994, 11, 15, 7, 12, 31, 0})));
  EXPECT_EQ(m.Sender, EmailAddressItem("robot@example.org", "Robot"));
  EXPECT_EQ(m.Priority, mpHigh);
  EXPECT_EQ(m.BoundaryStack.Count(), 0u);
  EXPECT_EQ(m.Encoding(), MessageEncoding::meMIME);
  EXPECT_EQ(m.AttachmentEncoding(), "MIME");
  // The count includes the Subject continuation as a line of its own.
  EXPECT_EQ(m.Headers.Count(), 22u) << "the raw lines stay";
}

TEST_F(HeaderInterpretationTest, MissingHeadersGiveTheDefaults) {
  Interpret({"Content-Type: multipart/mixed; boundary=\"a b\"; x=1"});
  EXPECT_EQ(message_.ContentType, "multipart/mixed");
  EXPECT_EQ(message_.CharSet, "");
  EXPECT_EQ(message_.Date, 0);
  EXPECT_EQ(message_.Priority, mpNormal);
  // Without MIME-Version the message counts as plain text even with a multipart content type, and
  // attachments then default to UUE. The boundary is still put on the stack.
  EXPECT_EQ(message_.Encoding(), MessageEncoding::mePlainText);
  EXPECT_EQ(message_.AttachmentEncoding(), "UUE");
  EXPECT_EQ(message_.BoundaryStack.TopBoundary(), "a b");
  // The outermost boundary has no parent part, which is marked by -1.
  EXPECT_EQ(message_.BoundaryStack.TopParent(), -1);
  // Headers that are present but empty act like missing ones: the type falls back to text/plain
  // and the date to 0.
  Interpret({"Content-Type:", "Return-Receipt-To: r@x", "Date:"});
  EXPECT_EQ(message_.ContentType, "text/plain");
  EXPECT_EQ(message_.ReceiptRecipient.Address, "r@x");
  EXPECT_EQ(message_.Date, 0);
}

// Decoding first would turn "=2C" into a real comma and split this sender into "Doe" and "Ann
// <j@x>". The splitter must also step over a comma written plainly inside an encoded word.
TEST_F(HeaderInterpretationTest, AddressListsAreSplitBeforeTheirNamesAreDecoded) {
  // A comma inside an encoded word, written out or encoded, is part of the name.
  for (const char* from : {"From: =?utf-8?Q?Doe,_Ann?= <j@x>", "From: =?utf-8?q?Doe=2C_Ann?= <j@x>"}) {
    SCOPED_TRACE(from);
    Interpret({from, "To: =?utf-8?q?B=C3=A9a?= <b@x>, c@x"});
    ASSERT_EQ(message_.FromList.Count(), 1u);
    EXPECT_EQ(message_.FromList[0], EmailAddressItem("j@x", "Doe, Ann"));
    ASSERT_EQ(message_.Recipients.Count(), 2u);
    EXPECT_EQ(message_.Recipients[0], EmailAddressItem("b@x", "B\xC3\xA9" "a"));
    EXPECT_EQ(message_.Recipients[1], EmailAddressItem("c@x", ""));
  }
}

// Charset values come back in upper case while boundaries keep theirs, since boundaries are
// compared by case. A missing closing quote lets the value run to the end, and blanks around an
// unquoted charset are kept.
TEST(HeaderFieldsTest, ParametersPrioritiesAndNewsgroups) {
  EXPECT_EQ(CharsetFromContentType("text/plain; charset=utf-8"), "UTF-8");
  EXPECT_EQ(CharsetFromContentType("text/plain; CharSet=\"iso-8859-2\"; format=flowed"), "ISO-8859-2");
  EXPECT_EQ(CharsetFromContentType("text/plain; charset=\"unterminated"), "UNTERMINATED");
  EXPECT_EQ(CharsetFromContentType("text/plain; charset= utf-8 ;"), " UTF-8 ");
  EXPECT_EQ(CharsetFromContentType("text/plain"), "");
  EXPECT_EQ(BoundaryFromContentType("multipart/mixed; boundary=XYZ; x=1"), "XYZ");
  EXPECT_EQ(BoundaryFromContentType("multipart/mixed; BOUNDARY = \"=_Part 1\""), "=_Part 1");
  EXPECT_EQ(BoundaryFromContentType("multipart/mixed"), "");

  const struct {
    std::string text;
    int priority;
  } priorities[] = {{"1 (Highest)", 0}, {"2", 1},        {"3 (Normal)", 2}, {"5 (Lowest)", 4},
                    {"Urgent", 1},      {"non-urgent", 1}, {"non-priority", 3}, {"normal", 2},
                    {"", 2},            {"0", 255},       {"9", 8},          {"  4  (Low)", 3}};
  // A leading number counts from one and the result from zero, so "5 (Lowest)" gives 4 and blanks
  // before the number don't matter. Empty text gives 2, the same as "normal".
  for (const auto& p : priorities) EXPECT_EQ(PriorityFromText(p.text), p.priority) << p.text;

  // The old entry must disappear, and in the second call empty slots and blanks around names leave
  // no entries.
  std::vector<std::string> groups = {"stale"};
  SplitNewsgroups(groups, "a.b, c.d");
  EXPECT_EQ(groups, (std::vector<std::string>{"a.b", "c.d"}));
  SplitNewsgroups(groups, " ,, x ,");
  EXPECT_EQ(groups, std::vector<std::string>{"x"});
}

// X-Priority comes first and would give 4, yet the Priority line decides, so the order of the
// lines doesn't matter.
TEST(HeaderFieldsTest, PriorityHeaderWinsOverXPriority) {
  Message m;
  m.Headers.Lines = {"X-Priority: 5", "Priority: urgent"};
  m.InterpretHeaders();
  EXPECT_EQ(m.Priority, mpHigh);
}

}  // namespace
}  // namespace qf::message

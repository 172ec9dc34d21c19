// Building the reply record from raw lines, and keeping the expected lines.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "imap/reply.h"

namespace qf::imap {
namespace {

// Hands raw reply lines to ImapReply and compares the record it builds: the code from the last
// line, the data lines in Text and the rest in OtherLines. The tables cover accepted and malformed
// replies. The later tests check how KeepExpected moves lines between the two lists and how single
// words are recognised.
struct FormattedCase {
  StringList lines;
  std::string code;
  StringList text;
  StringList other_lines;
};

TEST(ImapReplyTest, SetFormattedReplySortsLinesByTheirKind) {
  // What follows the code goes to OtherLines when the last line has a tag, but to Text when it
  // starts with * or +. So "C7 OK [READ-WRITE] SELECT completed" leaves Text empty, while "* OK
  // [CAPABILITY IMAP4rev1] ready" fills it. Blank lines before the last are dropped, and a bare
  // BAD gives one empty Text entry, not an empty list.
  const FormattedCase cases[] = {
      {{"* CAPABILITY IMAP4rev1 IDLE", "C2 OK done"}, "OK", {"CAPABILITY IMAP4rev1 IDLE"}, {"done"}},
      {{"C7 OK [READ-WRITE] SELECT completed"}, "OK", {}, {"[READ-WRITE] SELECT completed"}},
      {{"* OK [CAPABILITY IMAP4rev1] ready"}, "OK", {"[CAPABILITY IMAP4rev1] ready"}, {}},
      {{"* PREAUTH   welcome back  "}, "PREAUTH", {"welcome back"}, {}},
      {{"+ go ahead"}, "+", {"go ahead"}, {}},
      {{"", "* 3 EXISTS", "", "C12 NO [ALERT] nope"}, "NO", {"3 EXISTS"}, {"[ALERT] nope"}},
      {{"BAD"}, "BAD", {""}, {}},
  };
  for (const FormattedCase& c : cases) {
    ImapReply reply;
    // Old content must be replaced, not added to, when a record is used again.
    reply.Text = {"stale"};
    reply.SetFormattedReply(c.lines);
    EXPECT_EQ(reply.Code, c.code) << c.lines.back();
    EXPECT_EQ(reply.Text, c.text) << c.lines.back();
    EXPECT_EQ(reply.OtherLines, c.other_lines) << c.lines.back();
  }
}

struct ErrorCase {
  StringList lines;
  std::string message;
};

TEST(ImapReplyTest, SetFormattedReplyNamesEveryMalformedForm) {
  // Some rows differ from accepted input by very little. An empty line is an error only in last
  // place, and "C5 OK" and "* OK" fail for lack of text although a bare BAD passes. A data line
  // without a * gets a different message depending on whether it has one word or several.
  const ErrorCase cases[] = {
      {{}, "Unexpected: Logic error, SetFormattedReply called with an empty list of parameters"},
      {{"INBOX", "C1 OK"},
       "Unexpected: Non-last response line (i.e. a data line) only contained one word, instead of "
       "a * followed by one or more words, offending line: INBOX"},
      {{"Sent Items", "C1 OK done"},
       "Unexpected: Non-last response line (i.e. a data line) did not start with a *, offending "
       "line: Sent Items"},
      {{"* 1 EXISTS", ""},
       "Unexpected: Response (last) line was empty instead of containing a line with a response "
       "code like OK, NO, BAD, etc"},
      {{"hello world"},
       "Unexpected: Line does not start with a command reference (like C41), a *, or a valid "
       "response like OK, BAD, etc, offending line: hello world"},
      {{"ok lowercase codes are no codes"},
       "Unexpected: Line does not start with a command reference (like C41), a *, or a valid "
       "response like OK, BAD, etc, offending line: ok lowercase codes are no codes"},
      {{"C41"},
       "Unexpected: Response (last) line started with a command reference (like C41) but nothing "
       "else, offending line: C41"},
      {{"C5 OK"},
       "Unexpected: Logic error, line starts with a command reference (like C41) but nothing else, "
       "why was an exception not thrown earlier?, offending line: C5 OK"},
      {{"C5 DONE fine"},
       "Unexpected: Line starts with a command reference (like C41) but next word was not a valid "
       "response like OK, BAD, etc, offending line: C5 DONE fine"},
      {{"*"}, "Unexpected: Response (last) line contained only a *"},
      {{"* OK"}, "Unexpected: Response (last) line contained only a * (type 2)"},
      {{"* FLAGS (\\Seen)"},
       "Unexpected: Response (last) line started with a * but next word was not a valid response "
       "like OK, BAD, etc, offending line: * FLAGS (\\Seen)"},
  };
  for (const ErrorCase& c : cases) {
    ImapReply reply;
    try {
      reply.SetFormattedReply(c.lines);
      ADD_FAILURE() << "accepted: " << (c.lines.empty() ? "(none)" : c.lines.back());
    } catch (const ImapReplyError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(ImapReplyTest, KeepExpectedMovesOtherLinesInOrder) {
  ImapReply reply;
  reply.SetFormattedReply({"* 12 EXISTS", "* LIST () \"/\" INBOX", "* 1 FETCH (RFC822.SIZE 4)",
                           "* FLAGS (\\Seen)", "* LIST () \"/\" Sent", "C4 OK done"});
  // "1 FETCH" matches FETCH because the number in front is passed over. Unmatched lines go behind
  // what OtherLines already held, which is why "done" comes first.
  reply.KeepExpected({"LIST", "FETCH"});
  EXPECT_EQ(reply.Text, (StringList{"LIST () \"/\" INBOX", "1 FETCH (RFC822.SIZE 4)",
                                    "LIST () \"/\" Sent"}));
  EXPECT_EQ(reply.OtherLines, (StringList{"done", "12 EXISTS", "FLAGS (\\Seen)"}));

  // With nothing expected, the three lines kept above join the three already in OtherLines, which
  // makes six.
  reply.KeepExpected({});
  EXPECT_TRUE(reply.Text.empty());
  EXPECT_EQ(reply.OtherLines.size(), 6u);
}

TEST(ImapReplyTest, KeyWordSkipsALeadingNumber) {
  EXPECT_EQ(KeyWord("12 FETCH (UID 4)"), "FETCH");
  EXPECT_EQ(KeyWord("LIST () \"/\" x"), "LIST");
  // With no second word to move on to, the number itself is the key word.
  EXPECT_EQ(KeyWord("12"), "12");
  EXPECT_EQ(KeyWord("12  FETCH"), "");  // words split at single spaces
  // A tag is a capital C followed by at least one digit and nothing else.
  EXPECT_TRUE(IsTagWord("C41"));
  EXPECT_FALSE(IsTagWord("C"));
  EXPECT_FALSE(IsTagWord("c41"));
  EXPECT_FALSE(IsTagWord("C4a"));
}

}  // namespace
}  // namespace qf::imap

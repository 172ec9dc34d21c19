// Listing, selecting and sizing mailboxes against the scripted server.
#include <gtest/gtest.h>

#include "imap/errors.h"
#include "platform/convert.h"
#include "scripted_session.h"

namespace qf::imap {
namespace {

using message::FlagBit;

// The CAPABILITY code in this greeting does not spare the client the two later CAPABILITY
// commands, so ScriptLogin has to answer both.
constexpr const char* kLoggedIn =
    "* OK [CAPABILITY IMAP4rev1] ready\r\n";

// Each test lays down the whole dialogue on server_ first and only then starts the client. The
// tags are part of the expected lines, so one command more or less in the client shifts every
// later Expect of a script.
class MailboxTest : public test::ScriptedSessionTest {
 protected:
  // Greeting, LOGIN and the two CAPABILITY commands: the next tag is C4.
  void ScriptLogin() {
    server_.Send(kLoggedIn)
        .Expect("C1 LOGIN alice secret")
        .Send("C1 OK done\r\n")
        .Expect("C2 CAPABILITY")
        .Send("* CAPABILITY IMAP4rev1\r\nC2 OK done\r\n")
        .Expect("C3 CAPABILITY")
        .Send("* CAPABILITY IMAP4rev1\r\nC3 OK done\r\n");
  }
  // The credentials must match the scripted C1 line. Connect(true) sends LOGIN and both CAPABILITY
  // commands itself, so their answers have to be in the script before this runs.
  void Login() {
    client_.Username = "alice";
    client_.Password = platform::Secret("secret");
    Start();
    client_.Connect(true);
  }
};

TEST_F(MailboxTest, ListSelectAndSizeSendTheExactCommands) {
  ScriptLogin();
  // The LIST reply mixes quoted and bare names, two separators and a STATUS line that must not
  // become a name. "Entw&APw-rfe" decodes to a name with U+00FC. "&AEE-" would be a plain "A",
  // which modified UTF-7 does not allow in encoded form, so that name is expected back undecoded.
  server_.Expect("C4 LIST \"\" *")
      .Send("* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
            "* LIST (\\Noselect \\HasChildren) \"/\" Archive\r\n"
            "* LIST () \".\" \"Entw&APw-rfe\"\r\n"
            "* LIST () \"/\" \"Bad&AEE-Name\"\r\n"
            "* STATUS INBOX (MESSAGES 3)\r\n"
            "C4 OK LIST completed\r\n")
      .Expect("C5 SELECT \"INBOX\"")
      .Send("* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n"
            "* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Limited\r\n"
            "* 3 EXISTS\r\n"
            "* 1 RECENT\r\n"
            "* OK [UNSEEN 2] first unseen\r\n"
            "* OK [UIDVALIDITY 3857529045] UIDs valid\r\n"
            "* OK [UIDNEXT 4392] next UID\r\n"
            "* OK [READ-WRITE] ok\r\n"
            "C5 OK [READ-WRITE] SELECT completed\r\n")
      .Expect("C6 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 100)\r\n* 2 FETCH (RFC822.SIZE 2000)\r\n"
            "* 3 FETCH (RFC822.SIZE 30000)\r\nC6 OK done\r\n");
  Login();
  // The old entry shows that a successful listing replaces the caller's list and does not append
  // to it.
  StringList names = {"stale"};
  ASSERT_TRUE(client_.FetchMailboxNames(names));
  // Archive is only a parent (\Noselect): no folder to open.
  EXPECT_EQ(names, (StringList{"INBOX", "Entw\xC3\xBCrfe", "Bad&AEE-Name"}));
  EXPECT_EQ(client_.MailBoxSeparator, '/');  // the last LIST line counts
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  const MailBox& box = client_.CurrentMailbox();
  EXPECT_EQ(box.Name, "INBOX");
  EXPECT_EQ(box.MessageCount, 3);
  EXPECT_EQ(box.RecentCount, 1);
  EXPECT_EQ(box.FirstUnseen, 2);
  // 3857529045 is above 2147483647, so the value would not survive a signed 32-bit conversion.
  EXPECT_EQ(box.UIDValidity, 3857529045u);
  EXPECT_EQ(box.UIDNext, 4392u);
  EXPECT_EQ(box.Flags, FlagBit(message::flAnswered) | FlagBit(message::flFlagged) |
                           FlagBit(message::flDeleted) | FlagBit(message::flSeen) | FlagBit(message::flDraft));
  // "\*" in PERMANENTFLAGS is no system flag and sets no bit; only \Deleted and \Seen remain.
  EXPECT_EQ(box.PermanentFlags, FlagBit(message::flDeleted) | FlagBit(message::flSeen));
  EXPECT_FALSE(box.ReadOnly);
  EXPECT_EQ(client_.State(), ConnectionState::Selected);
  // 100 + 2000 + 30000, added up from the three FETCH lines.
  EXPECT_EQ(client_.FetchMailboxSize(), 32100);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

// A NO or BAD completion is reported through the return value, not by an exception, and what the
// client or the caller held before stays as it was.
TEST_F(MailboxTest, RefusalsChangeNothing) {
  ScriptLogin();
  server_.Expect("C4 LIST \"\" *")
      .Send("C4 NO not now\r\n")
      .Expect("C5 SELECT \"Sent\"")
      .Send("* 2 EXISTS\r\nC5 OK [READ-ONLY] done\r\n")
      .Expect("C6 SELECT \"Trash\"")
      .Send("C6 NO [NONEXISTENT] no such mailbox\r\n")
      .Expect("C7 FETCH 1:* (RFC822.SIZE)")
      .Send("C7 BAD no\r\n");
  Login();
  StringList names = {"kept"};
  EXPECT_FALSE(client_.FetchMailboxNames(names));
  EXPECT_EQ(names, StringList{"kept"});
  ASSERT_TRUE(client_.OpenMailbox("Sent"));
  EXPECT_TRUE(client_.CurrentMailbox().ReadOnly);  // the code came in the tagged line only
  EXPECT_FALSE(client_.OpenMailbox("Trash"));
  // The refused SELECT of Trash must not overwrite the record: name and count are still those of
  // Sent, and the size request after it goes out as C7.
  EXPECT_EQ(client_.CurrentMailbox().Name, "Sent");
  EXPECT_EQ(client_.CurrentMailbox().MessageCount, 2);
  // -1 stands for a refused request, which keeps it apart from the 0 of an empty folder.
  EXPECT_EQ(client_.FetchMailboxSize(), -1);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(MailboxTest, NilSeparatorsAndNamesNeedingQuotes) {
  ScriptLogin();
  server_.Expect("C4 LIST \"\" *")
      .Send("* LIST (\\Noinferiors) NIL INBOX\r\nC4 OK done\r\n")
      .Expect("C5 SELECT \"Say \\\"hi\\\" \\\\ bye\"")
      .Send("* 0 EXISTS\r\n* OK [ALERT] Quota nearly full\r\nC5 OK done\r\n")
      .Expect("C6 SELECT \"Entw&APw-rfe\"")  // an empty folder's size needs no FETCH
      .Send("* 1 EXISTS\r\nC6 OK done\r\n");
  Login();
  StringList names;
  ASSERT_TRUE(client_.FetchMailboxNames(names));
  // NIL means the server has no hierarchy, and the client shows that as a zero character. The bare
  // INBOX in the same line is still listed.
  EXPECT_EQ(client_.MailBoxSeparator, '\0');
  std::vector<std::string> alerts;
  // The handler has to be in place before the SELECT, because the ALERT arrives among the untagged
  // lines of that reply.
  client_.OnAlert = [&](ImapClient& sender, const std::string& text) {
    EXPECT_EQ(&sender, &client_);
    alerts.push_back(text);
  };
  // On the wire each quote and each backslash of the name gains a backslash, and the whole name is
  // put in quotes, as the C5 line spells out.
  ASSERT_TRUE(client_.OpenMailbox("Say \"hi\" \\ bye"));
  EXPECT_EQ(alerts, std::vector<std::string>{"Quota nearly full"});
  EXPECT_EQ(client_.FetchMailboxSize(), 0);
  // The caller passes UTF-8; the client encodes it, so U+00FC goes out as "&APw-" in C6.
  ASSERT_TRUE(client_.OpenMailbox("Entw\xC3\xBCrfe"));
  EXPECT_EQ(client_.CurrentMailbox().MessageCount, 1);
  EXPECT_EQ(client_.CurrentMailbox().RecentCount, 0) << "the second selection replaces every field";
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(MailboxTest, BadNumbersAndMissingLinesAreErrors) {
  ScriptLogin();
  // The first reply has the word RECENT after a response code. The client takes all the text
  // before that word, "OK [UIDNEXT 5]", as the count, and the conversion fails on it.
  server_.Expect("C4 SELECT \"INBOX\"")
      .Send("* OK [UIDNEXT 5] RECENT changes\r\nC4 OK done\r\n")
      .Expect("C5 SELECT \"INBOX\"")
      .Send("* 3 EXISTS\r\nC5 OK done\r\n")
      .Expect("C6 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 10)\r\nC6 OK done\r\n")
      .Expect("C7 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 3000000000)\r\n* 2 FETCH (RFC822.SIZE 3000000000)\r\n"
            "* 3 FETCH (RFC822.SIZE 1)\r\nC7 OK done\r\n");
  Login();
  try {
    client_.OpenMailbox("INBOX");
    FAIL();
  } catch (const platform::ConvertError& e) {
    EXPECT_STREQ(e.what(), "'OK [UIDNEXT 5]' is not a valid integer value");
  }
  // After the failed open no mailbox is selected, but the login holds and the connection stays
  // usable: the next SELECT goes out as C5 and succeeds.
  EXPECT_EQ(client_.State(), ConnectionState::Authenticated);
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  // One size for three messages is an error; a total of 10 would look like a valid answer.
  EXPECT_THROW(client_.FetchMailboxSize(), platform::Error);
  // 3000000000 + 3000000000 + 1. Each of the two large sizes is already beyond a signed 32-bit
  // number, and the sum is beyond an unsigned one.
  EXPECT_EQ(client_.FetchMailboxSize(), 6000000001LL);  // totals beyond 2 GiB stay right
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(MailboxTest, SizesComeFromTheLinesThatCarryThemAndAccessFromTheCompletion) {
  ScriptLogin();
  server_.Expect("C4 SELECT \"INBOX\"")
      .Send("* 3 EXISTS\r\nC4 OK [READ-WRITE] SELECT completed\r\n")
      .Expect("C5 FETCH 1:* (RFC822.SIZE)")
      .Send("* 2 FETCH (FLAGS (\\Seen))\r\n* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (RFC822.SIZE 20)\r\n"
            "* 1 FETCH (RFC822.SIZE 10)\r\n* 3 FETCH (FLAGS (\\Deleted) RFC822.SIZE 4294967295)\r\nC5 OK done\r\n")
      .Expect("C6 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 1)\r\n* 2 FETCH (RFC822.SIZE -5)\r\n* 3 FETCH (RFC822.SIZE 1)\r\nC6 OK done\r\n")
      .Expect("C7 FETCH 1:* (RFC822.SIZE)")
      .Send("* 1 FETCH (RFC822.SIZE 1)\r\n* 1 FETCH (RFC822.SIZE 1)\r\n* 3 FETCH (RFC822.SIZE 1)\r\nC7 OK done\r\n")
      .Expect("C8 SELECT \"INBOX\"")
      .Send("* 3 EXISTS\r\nC8 OK [READ-ONLY] EXAMINE completed\r\n");
  Login();
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  // No untagged line gave an access code here, so the value comes from [READ-WRITE] in the tagged
  // completion.
  EXPECT_FALSE(client_.CurrentMailbox().ReadOnly);
  // The FLAGS line for message 2 carries no size and is passed over, and the repeated line for
  // message 1 counts once. The last size is the largest unsigned 32-bit value.
  EXPECT_EQ(client_.FetchMailboxSize(), 10 + 20 + 4294967295LL);
  // "-5" is a whole number but no size, so it is refused. The next request still goes out as C7
  // and gets its own answer, so the rest of this reply does not leak into it.
  try {
    client_.FetchMailboxSize();
    FAIL();
  } catch (const platform::ConvertError& e) {
    EXPECT_STREQ(e.what(), "'-5' is not a valid integer value");
  }
  try {
    // Three size lines arrive, but two of them are for message 1. Sizes are counted per message
    // number, which gives 2 of 3.
    client_.FetchMailboxSize();
    FAIL();
  } catch (const platform::Error& e) {
    EXPECT_STREQ(e.what(), "The server sent the sizes of 2 of 3 messages");
  }
  ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  // The [READ-ONLY] code decides, although the command sent was SELECT and the text after the code
  // speaks of EXAMINE.
  EXPECT_TRUE(client_.CurrentMailbox().ReadOnly);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

TEST_F(MailboxTest, MailboxCommandsNeedTheRightState) {
  server_.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
  Start();
  // Connect(false) stops after the greeting without logging in. The script expects no command, so
  // the three calls below have to throw before they send anything.
  client_.Connect(false);
  StringList names;
  EXPECT_THROW(client_.FetchMailboxNames(names), ConnectionStateError);
  EXPECT_THROW(client_.OpenMailbox("INBOX"), ConnectionStateError);
  EXPECT_THROW(client_.FetchMailboxSize(), ConnectionStateError);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::imap

namespace qf::imap {
namespace {

// IDLE on the selected folder: the news ends the wait, DONE ends the
// command; a wait without news ends at its deadline; STATUS gives a folder's
// counts without opening it.
TEST_F(MailboxTest, IdleWaitsForNewsAndStatusGivesCounts) {
  // The login is written out here because IDLE must be among the capabilities, which ScriptLogin
  // does not announce. The pause holds the EXISTS line back, so the first Idle really has to wait
  // for it.
  server_.Send("* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n")
      .Expect("C1 LOGIN alice secret")
      .Send("C1 OK done\r\n")
      .Expect("C2 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 IDLE\r\nC2 OK done\r\n")
      .Expect("C3 CAPABILITY")
      .Send("* CAPABILITY IMAP4rev1 IDLE\r\nC3 OK done\r\n")
      .Expect("C4 EXAMINE \"INBOX\"")
      .Send("* 2 EXISTS\r\n* OK [UIDVALIDITY 7] x\r\nC4 OK [READ-ONLY] done\r\n")
      .Expect("C5 IDLE")
      .Send("+ idling\r\n")
      .Pause(300)
      .Send("* 3 EXISTS\r\n")
      .Expect("DONE")
      .Send("C5 OK IDLE done\r\n")
      .Expect("C6 IDLE")
      .Send("+ idling\r\n")
      .Expect("DONE")
      .Send("C6 OK IDLE done\r\n")
      .Expect("C7 STATUS \"Work\" (MESSAGES UIDNEXT UIDVALIDITY)")
      .Send("* STATUS \"Work\" (MESSAGES 4 UIDNEXT 12 UIDVALIDITY 7)\r\nC7 OK done\r\n");
  Login();
  // The second argument opens the folder read-only, which sends EXAMINE in place of SELECT.
  ASSERT_TRUE(client_.OpenMailbox("INBOX", true));
  // The EXISTS line ends the wait with true. In both outcomes the client sends DONE and reads the
  // tagged reply before it returns, so the next command can follow at once.
  EXPECT_TRUE(client_.Idle(10000, {}));
  EXPECT_FALSE(client_.Idle(300, {})) << "no news before the deadline";
  ImapClient::FolderStatus status;
  // INBOX stays the selected folder while the counts of "Work" are asked for.
  ASSERT_TRUE(client_.FetchFolderStatus("Work", status));
  EXPECT_EQ(status.Messages, 4u);
  EXPECT_EQ(status.UIDNext, 12u);
  EXPECT_EQ(status.UIDValidity, 7u);
  client_.Disconnect(false);
  ExpectScriptHeld();
}

}  // namespace
}  // namespace qf::imap

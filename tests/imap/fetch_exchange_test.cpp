// The one FETCH routine: several items, message sets, body sections, UID
// FETCH, literals split anywhere, and lines it must pass over.
#include <gtest/gtest.h>

#include <map>

#include "imap/errors.h"
#include "imap/exchange.h"
#include "imap/imap_client.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "memory_byte_source.h"
#include "platform/plain_socket_handler.h"

namespace qf::imap {
namespace {

using AtEnd = platform::MemoryByteSource::AtEnd;

// Keeps every data item in memory and writes each response as one line.
class Recorder : public FetchHandler {
 public:
  // Returning null tells the routine that nobody wants the data. Otherwise the sink writes into
  // the map entry "number item", for example "1 BODY[HEADER]". References into a std::map stay
  // valid while other keys are added, so an earlier sink keeps its string.
  FetchSink* SinkFor(const FetchResponse& response, std::string_view item) override {
    const std::string number = std::to_string(response.SequenceNumber);
    if (number == skipped) return nullptr;
    sinks_.emplace_back(std::make_unique<MemorySink>(data_[number + " " + std::string(item)]));
    return sinks_.back().get();
  }
  void OnResponse(const FetchResponse& r) override {
    // Indexed by the numeric value of r.Data, so the order of these words has to follow the order
    // of that enumeration.
    static const char* kForms[] = {"none", "literal", "quoted", "nil"};
    const auto text = [](const auto& value) { return value ? std::to_string(*value) : std::string(); };
    // An absent item and an empty one print differently: no FLAGS gives "flags=-", while FLAGS ()
    // gives "flags=0". An absent UID or size prints nothing after the equals sign.
    responses.push_back(std::to_string(r.SequenceNumber) + " uid=" + text(r.UID) +
                        " flags=" + (r.Flags ? std::to_string(*r.Flags) : "-") + " size=" + text(r.Size) + " " +
                        r.DataItem + ":" + kForms[static_cast<int>(r.Data)]);
  }
  // Looks up with operator[], so a key that no sink was made for yields an empty string and is
  // added to the map.
  const std::string& Data(const std::string& key) { return data_[key]; }

  std::vector<std::string> responses;
  std::string skipped;  // a message number whose data nobody wants

 private:
  // Owns the sinks behind the raw pointers that SinkFor returns. The unique_ptr keeps each address
  // stable when the vector grows.
  std::vector<std::unique_ptr<MemorySink>> sinks_;
  std::map<std::string, std::string> data_;
};

// Two objects share one connection. client_ signs in and selects the mailbox in Answer; a test
// then either runs the bare routine through Fetch and reads what recorder_ collected, or calls the
// batch methods of client_ that build on such replies. Answer has to come first, because it makes
// the peer and opens the session.
class FetchExchangeTest : public ::testing::Test {
 protected:
  // A selected session over a peer in memory that answers the next command
  // with `answer`, cut into pieces of `piece` bytes; the fetch is tagged C3.
  void Answer(const std::string& answer, std::size_t piece = std::numeric_limits<std::size_t>::max()) {
    // PREAUTH signs the session in without LOGIN, so C1 is the CAPABILITY command, C2 the SELECT,
    // and the queued answers below must stand in that order. After the last one the peer stays
    // silent; a test that needs a closed connection calls SetAtEnd once Answer has returned.
    auto source = std::make_unique<platform::MemoryByteSource>("* PREAUTH hi\r\n", piece, AtEnd::kSilence);
    // Taken before the source is moved into the handler, which then owns it. The pointer belongs
    // to this round, as the next Answer makes a new peer.
    peer_ = source.get();
    peer_->QueueAnswer("* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n");
    peer_->QueueAnswer("* 3 EXISTS\r\nC2 OK [READ-WRITE] done\r\n");
    peer_->QueueAnswer(answer);
    handler_.Attach(std::move(source));
    client_.SetIOHandler(&handler_);
    client_.Connect(true);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves Answer, not the
    // test that called it.
    ASSERT_TRUE(client_.OpenMailbox("INBOX"));
  }
  // Cuts off the sign-in and the SELECT. If no command tagged C3 was written, find gives npos and
  // substr throws std::out_of_range, which fails the test.
  std::string Sent() const { return peer_->Written().substr(peer_->Written().find("C3 ")); }
  // The FETCH routine itself, on the client's connection: tagged C3, as C1
  // and C2 went with the sign-in and the SELECT.
  std::string Fetch(const FetchRequest& request, FetchHandler& handler) {
    // exchange_ counts its tags apart from client_. Resetting the counter and using up two tags
    // makes the next one C3, which the queued answers end with; the reset also lets a loop call
    // Fetch again.
    exchange_.SetHandler(&handler_);
    exchange_.ResetTagCounter();
    exchange_.NewTag();
    exchange_.NewTag();
    return exchange_.Fetch(request, handler);
  }

  // Declared before client_ and exchange_, which are both pointed at it, so that it is destroyed
  // after them.
  platform::PlainSocketHandler handler_;
  ImapClient client_;
  ImapExchange exchange_;
  platform::MemoryByteSource* peer_ = nullptr;
  Recorder recorder_;
};

// The count is in bytes and covers what follows the line break: Literal("hello") gives {5}, CRLF,
// hello.
std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

TEST_F(FetchExchangeTest, ASetWithSeveralItemsGivesOneResponsePerMessageWhereverTheBytesSplit) {
  // The second header holds a line that is just ")", which looks like the end of a response. The
  // announced count of 19 bytes is what tells the parser that the line is still data.
  const std::string h1 = "Subject: one\r\n\r\n", h2 = "Subject: two\r\n)\r\n\r\n";
  // Irregular on purpose: an EXISTS line between two responses, a space before a closing
  // parenthesis, and a response for message 3, which lies outside the requested set.
  const std::string answer = "* 1 FETCH (UID 11 FLAGS (\\Seen) RFC822.SIZE 120 BODY[HEADER] " + Literal(h1) +
                             ")\r\n* 2 EXISTS\r\n* 2 FETCH (UID 12 FLAGS () RFC822.SIZE 99 BODY[HEADER] " +
                             Literal(h2) + " )\r\n* 3 FETCH (FLAGS (\\Deleted))\r\nC3 OK done\r\n";
  // Pieces of one byte split each CRLF, literal count and keyword; two and seven put the cuts at
  // other places, and answer.size() delivers the whole reply at once. The result must not depend
  // on the split.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, answer.size()}) {
    SCOPED_TRACE(piece);
    recorder_ = Recorder();
    Answer(answer, piece);
    EXPECT_EQ(Fetch({"1:2", {"UID", "FLAGS", "RFC822.SIZE", "BODY.PEEK[HEADER]"}}, recorder_), "OK");
    EXPECT_EQ(Sent(), "C3 FETCH 1:2 (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER])\r\n");
    // The request says BODY.PEEK[HEADER] but the answer names BODY[HEADER], and that is the name
    // the handler sees. \Seen counts 16 and \Deleted 4. Message 3 is reported although nobody
    // asked for it: this routine passes on each well-formed response and leaves the choice to its
    // handler.
    EXPECT_EQ(recorder_.responses, (std::vector<std::string>{"1 uid=11 flags=16 size=120 BODY[HEADER]:literal",
                                                             "2 uid=12 flags=0 size=99 BODY[HEADER]:literal",
                                                             "3 uid= flags=4 size= :none"}));
    EXPECT_EQ(recorder_.Data("1 BODY[HEADER]"), h1);
    EXPECT_EQ(recorder_.Data("2 BODY[HEADER]"), h2);
    // The text of the tagged line comes first, then the untagged lines that were no FETCH
    // responses.
    EXPECT_EQ(exchange_.LastReply().OtherLines, (StringList{"done", "2 EXISTS"}));
    EXPECT_FALSE(exchange_.ReplyInProgress());
    // Closes without LOGOUT, for which no answer is queued, so that the next round can attach a
    // fresh peer.
    client_.Disconnect(false);
  }
}

TEST_F(FetchExchangeTest, UidFetchOfWholeMessagesInEveryForm) {
  // A line with a lone dot would end a message in POP3. In an IMAP literal it is plain data and
  // has to arrive unchanged.
  const std::string text = "Subject: x\r\n\r\n.\r\n";
  // Responses come out of order, with an item after the literal, and show the forms a body can
  // take: a literal, a quoted string with escaped quotes, NIL, and a literal of zero bytes.
  Answer("* 3 FETCH (UID 7 BODY[] " + Literal(text) + " FLAGS (\\Seen))\r\n* 1 FETCH (UID 5 RFC822 \"a \\\"b\\\"\")\r\n"
         "* 2 FETCH (UID 6 BODY[] NIL)\r\n* 4 FETCH (UID 8 BODY[] {0}\r\n)\r\nC3 OK done\r\n");
  // The third field turns the command into UID FETCH, so 5:8 names UIDs. The responses still begin
  // with sequence numbers, which is why UID 7 shows up under message 3.
  EXPECT_EQ(Fetch({"5:8", {"UID", "BODY.PEEK[]"}, true}, recorder_), "OK");
  EXPECT_EQ(Sent(), "C3 UID FETCH 5:8 (UID BODY.PEEK[])\r\n");
  // NIL and an empty literal both carry no bytes, yet they stay apart as "nil" and "literal".
  EXPECT_EQ(recorder_.responses, (std::vector<std::string>{"3 uid=7 flags=16 size= BODY[]:literal",
                                                           "1 uid=5 flags=- size= RFC822:quoted",
                                                           "2 uid=6 flags=- size= BODY[]:nil",
                                                           "4 uid=8 flags=- size= BODY[]:literal"}));
  EXPECT_EQ(recorder_.Data("3 BODY[]"), text);
  EXPECT_EQ(recorder_.Data("1 RFC822"), "a \"b\"");
  EXPECT_EQ(recorder_.Data("4 BODY[]"), "");
}

TEST_F(FetchExchangeTest, LiteralsInsideListsAndUnwantedDataAreReadAndPassedOver) {
  recorder_.skipped = "2";
  // The five literal bytes x)y"z hold a parenthesis and a quote that must not count towards the
  // nesting of the ENVELOPE list. For message 2 there is no sink, but its six bytes must still be
  // consumed, or UID 9 behind them would not be found.
  Answer("* 1 FETCH (ENVELOPE (\"date\" {5}\r\nx)y\"z NIL) UID 4 FLAGS (\\Answered))\r\n"
         "* 2 FETCH (BODY[] {6}\r\nhello\n UID 9)\r\nC3 OK done\r\n");
  EXPECT_EQ(Fetch({"1:2", {"ENVELOPE", "UID", "FLAGS"}}, recorder_), "OK");
  // Message 2 still reports BODY[] as a literal: the form describes what the server sent, not
  // whether the data was kept. ENVELOPE is no data item for a sink, so message 1 shows "none".
  EXPECT_EQ(recorder_.responses, (std::vector<std::string>{"1 uid=4 flags=1 size= :none",
                                                           "2 uid=9 flags=- size= BODY[]:literal"}));
  EXPECT_TRUE(client_.Connected());
}

TEST_F(FetchExchangeTest, AMalformedUnsolicitedFetchLineIsPassedOverWhenSizing) {
  // As GNU Mailutils imap4d sends after another session appended a message.
  Answer("* 1 FETCH (RFC822.SIZE 10)\r\n* 1 FETCH FLAGS ()\r\n* 2 FETCH (RFC822.SIZE 20)\r\n"
         "* 3 FETCH (RFC822.SIZE 30)\r\nC3 OK done\r\n");
  // 10 + 20 + 30. The line without parentheses adds nothing and does not end the reading.
  EXPECT_EQ(client_.FetchMailboxSize(), 60);
  EXPECT_TRUE(client_.Connected());
}

TEST_F(FetchExchangeTest, AByeThatAnswersAFetchKeepsItsTextAndDeliversItsAlert) {
  std::vector<std::string> alerts;
  // The handler gets the alert text without its [ALERT] code, whereas the exception below keeps
  // the code in its message.
  exchange_.OnStrayAlert = [&](const std::string& text) { alerts.push_back(text); };
  Answer("* BYE [ALERT] Down for maintenance until 14:00\r\n");
  peer_->SetAtEnd(AtEnd::kClose);
  try {
    Fetch({"1", {"RFC822.SIZE"}}, recorder_);
    ADD_FAILURE() << "no error";
  } catch (const DisconnectedProbablyIdledOutError& e) {
    EXPECT_STREQ(e.what(), "The server ended the connection: [ALERT] Down for maintenance until 14:00");
  }
  EXPECT_EQ(alerts, std::vector<std::string>{"Down for maintenance until 14:00"});
  // client_ took no part in this fetch, but it shares the handler that exchange_ closed.
  EXPECT_FALSE(client_.Connected());
}

TEST_F(FetchExchangeTest, ErrorsInsideTheReplyGiveTheConnectionUp) {
  // In order: a negative literal count, a literal cut off after 5 of 10 bytes, a BYE after a good
  // response, a BYE without text, and a continuation request, which FETCH has no use for. The
  // second column is a part of the expected message, since the check searches for it.
  const struct {
    const char* answer;
    const char* error;
  } cases[] = {
      {"* 1 FETCH (RFC822 {-5}\r\nhello)\r\nC3 OK done\r\n", "'-5' is not a valid integer value"},
      {"* 1 FETCH (RFC822 {10}\r\nshort", "Connection closed by the server."},
      {"* 1 FETCH (RFC822.SIZE 5)\r\n* BYE going\r\n", "The server ended the connection: going"},
      {"* BYE\r\n", "possibly because the connection was idle"},
      {"+ more\r\n", "continuation request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    int disconnects = 0;
    exchange_.OnDisconnected = [&] { ++disconnects; };
    Answer(c.answer);
    // Has to follow Answer, which replaces peer_. The cut-off literal needs the close, because a
    // silent peer would not end it.
    peer_->SetAtEnd(AtEnd::kClose);
    try {
      Fetch({"1", {"RFC822"}}, recorder_);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client_.Connected());
    EXPECT_FALSE(exchange_.ReplyInProgress());
    // One failure gives one event. The count starts at zero in each round because the variable and
    // the callback that refers to it are made anew.
    EXPECT_EQ(disconnects, 1);
  }
}

TEST_F(FetchExchangeTest, ABatchHandsOnEachMessageAsItArrivesWhateverComesBetween) {
  const std::string one = "Subject: a\r\n\r\none\r\n", three = "Subject: c\r\n\r\nthree\r\n";
  // Of the three messages asked for, 1 and 3 get their data. Message 2 gets flags alone, and the
  // tagged NO explains why its data is missing.
  const std::string answer = "* 1 FETCH (UID 11 FLAGS (\\Seen) BODY[] " + Literal(one) + ")\r\n"
                             "* 2 FETCH (FLAGS (\\Deleted))\r\n"  // news of flags: no answer
                             "* 9 FETCH (FLAGS ())\r\n"           // a message not asked for
                             "* 1 FETCH FLAGS ()\r\n"             // a malformed line
                             "* 3 FETCH (UID 13 BODY[] " + Literal(three) + " FLAGS (\\Flagged))\r\n"
                             "C3 NO [EXPUNGEISSUED] Some messages were expunged\r\n";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(piece);
    Answer(answer, piece);
    std::vector<std::string> seen;
    const auto each = [&](const MessageRef& ref, message::Message& m, std::string& text, const std::string& error) {
      seen.push_back(std::to_string(ref.Index) + "|" + m.Subject + "|" + m.UID + "|" + std::to_string(m.Flags) + "|" +
                     text + "|" + error);
    };
    // Each reference pairs a sequence number with a UID, and the command is built from the UIDs:
    // 11, 12, 13 become 11:13. The tagged status is returned instead of thrown, so a caller must
    // look at it to notice the NO.
    EXPECT_EQ(client_.FetchMessages({{1, 11}, {2, 12}, {3, 13}}, RecordDepth::kWhole, each), "NO");
    // Message 2 comes after 3: messages are handed on as their data arrives, and one left without
    // data is reported after the reply has ended, with an empty message and the server's NO as its
    // error.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "1|a|11|" + std::to_string(message::FlagBit(message::flSeen)) + "|" + one + "|",
                        "3|c|13|" + std::to_string(message::FlagBit(message::flFlagged)) + "|" + three + "|",
                        "2|||0||the server answered NO [EXPUNGEISSUED] Some messages were expunged"}));
    // LeaveUnread is not set here, so the plain RFC822 item is asked for. The peer answers with
    // BODY[], which is taken as the message all the same.
    EXPECT_NE(peer_->Written().find("C3 UID FETCH 11:13 (UID FLAGS RFC822)\r\n"), std::string::npos);
    EXPECT_TRUE(client_.Connected());
  }
}

TEST_F(FetchExchangeTest, AListBatchReportsEveryMessageAndKeepsTheCallersErrorForTheEnd) {
  const std::string header = "Subject: h\r\n\r\n";
  Answer("* 1 FETCH (UID 5 RFC822.SIZE 100 BODY[HEADER] " + Literal(header) + ")\r\n"
         "* 2 FETCH (UID 6 RFC822.SIZE 200)\r\n"  // no header
         "* 2 FETCH (FLAGS (\\Seen))\r\n"
         "C3 OK done\r\n");
  client_.LeaveUnread = true;
  std::vector<std::string> seen;
  // The caller throws at message 2. The error is held back while the rest of the reply is read,
  // and message 3, which the server did not answer, is not reported any more. Throwing at once
  // would leave unread lines to be mistaken for the next reply.
  EXPECT_THROW(client_.FetchMessageList(1, 3,
                                        [&](const ListedMessage& m) {
                                          // Answered says that the server answered for this
                                          // message; it is not the \Answered flag, which appears
                                          // nowhere in the reply. Message 2 has it set even though
                                          // its header is empty.
                                          seen.push_back(std::to_string(m.Index) + "|" + std::to_string(m.Size) +
                                                         "|" + std::to_string(m.UID) + "|" +
                                                         (m.Answered ? "a" : "-") + "|" + *m.Header);
                                          if (m.Index == 2) throw platform::Error("the caller's own error");
                                        }),
               platform::Error);
  EXPECT_EQ(seen, (std::vector<std::string>{"1|100|5|a|" + header, "2|200|6|a|"}))
      << "after the caller's error no message is handed on";
  EXPECT_NE(peer_->Written().find("C3 FETCH 1:3 (UID RFC822.SIZE BODY.PEEK[HEADER])\r\n"), std::string::npos);
  EXPECT_TRUE(client_.Connected()) << "the reply was read to its end first";
  EXPECT_FALSE(client_.ReplyInProgress());
}

// Whole messages as the export pass asks for them: by UID, "index|subject|
// uid|flags|bytes|error" for each message handed on.
std::vector<std::string> ExportBatch(ImapClient& client, const std::vector<MessageRef>& refs) {
  std::vector<std::string> seen;
  // The returned status is dropped here, as these tests look at what was handed on.
  client.FetchMessages(refs, RecordDepth::kWhole,
                       [&](const MessageRef& ref, message::Message& m, std::string& text, const std::string& error) {
                         seen.push_back(std::to_string(ref.Index) + "|" + m.Subject + "|" + m.UID + "|" +
                                        std::to_string(m.Flags) + "|" + text + "|" + error);
                       });
  return seen;
}

TEST_F(FetchExchangeTest, ItemsOfOneMessageSplitOverResponsesAreMergedUntilItIsHandedOn) {
  const std::string one = "Subject: a\r\n\r\none\r\n", two = "Subject: b\r\n\r\ntwo\r\n";
  // Message 1 has its data before its flags and message 2 the other way round, so neither is
  // complete after its first response. The last line reaches message 2 too late: merging it would
  // add \Deleted to the expected \Answered.
  const std::string answer = "* 1 FETCH (UID 11 BODY[] " + Literal(one) + ")\r\n"
                             "* 1 FETCH (UID 11 FLAGS (\\Seen))\r\n"           // the flags after the data
                             "* 2 FETCH (UID 12 FLAGS (\\Answered))\r\n"       // the flags before it
                             "* 2 FETCH (UID 12 BODY[] " + Literal(two) + ")\r\n"
                             "* 2 FETCH (UID 12 FLAGS (\\Deleted))\r\n"        // news after it was handed on
                             "C3 OK done\r\n";
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(piece);
    Answer(answer, piece);
    // Makes the command ask for BODY.PEEK[], which by the IMAP standard does not set \Seen, in
    // place of RFC822.
    client_.LeaveUnread = true;
    EXPECT_EQ(ExportBatch(client_, {{1, 11}, {2, 12}}),
              (std::vector<std::string>{"1|a|11|" + std::to_string(message::FlagBit(message::flSeen)) + "|" + one + "|",
                                        "2|b|12|" + std::to_string(message::FlagBit(message::flAnswered)) + "|" + two +
                                            "|"}));
    EXPECT_NE(peer_->Written().find("C3 UID FETCH 11:12 (UID FLAGS BODY.PEEK[])\r\n"), std::string::npos);
    client_.Disconnect(false);
  }
}

// The items of an answer come in any order: a UID after the message's data
// still ties the data to its message, and only that UID does.
TEST_F(FetchExchangeTest, AUidAfterTheMessageTiesItToItsMessage) {
  const std::string one = "Subject: a\r\n\r\none\r\n", two = "Subject: b\r\n\r\ntwo\r\n";
  // The UID follows the body here, so the data has to be held until the response ends before it
  // can be accepted or refused.
  const std::string answer = "* 1 FETCH (BODY[] " + Literal(one) + " UID 11 FLAGS (\\Seen))\r\n"
                             "* 2 FETCH (FLAGS () BODY[] " + Literal(two) + " UID 99)\r\n"  // another message
                             "* 3 FETCH (BODY[] " + Literal(two) + ")\r\n"                 // no UID at all
                             "* 4 FETCH (BODY[] " + Literal(two) + " UID 14)\r\n"
                             "C3 OK done\r\n";
  for (const std::size_t piece : {std::size_t{3}, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(piece);
    Answer(answer, piece);
    // A matching sequence number is not enough: messages 2 and 3 lose their data over a wrong and
    // a missing UID. Message 4 got no FLAGS item at all and is still handed on, with flags 0.
    EXPECT_EQ(ExportBatch(client_, {{1, 11}, {2, 12}, {3, 13}, {4, 14}}),
              (std::vector<std::string>{
                  "1|a|11|" + std::to_string(message::FlagBit(message::flSeen)) + "|" + one + "|",
                  "2|||0||the server sent the message with UID 99 in place of UID 12",
                  "3|||0||the server's answer carried no UID",
                  "4|b|14|0|" + two + "|",
              }));
    client_.Disconnect(false);
  }
}

TEST_F(FetchExchangeTest, AnAnswerForAnotherMessageOrLargerThanTheMessageFailsOnlyThatMessage) {
  const std::string one = "Subject: a\r\n\r\none\r\n", four = "Subject: d\r\n\r\nfour\r\n";
  // Larger than the limit of 60000 set below, so that a message of unlisted size runs into that
  // limit.
  const std::string big(70000, 'x');
  const std::string answer = "* 1 FETCH (UID 11 FLAGS () BODY[] " + Literal(one) + ")\r\n"
                             "* 2 FETCH (UID 99 FLAGS () BODY[] " + Literal(one) + ")\r\n"  // another message
                             "* 3 FETCH (UID 13 FLAGS () BODY[] " + Literal(big) + ")\r\n"  // listed at 10 bytes
                             "* 4 FETCH (FLAGS () BODY[] " + Literal(one) + ")\r\n"         // no UID
                             "* 5 FETCH (UID 15 FLAGS () BODY[] " + Literal(four) + ")\r\n"
                             "* 6 FETCH (UID 16 FLAGS () BODY[] " + Literal(big) + ")\r\n"  // size not listed
                             "C3 OK done\r\n";
  for (const std::size_t piece : {std::size_t{5}, std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(piece);
    Answer(answer, piece);
    client_.MessageSizeLimit = 60000;
    // The optional third field is the size listed earlier. Message 3, listed at 10 bytes, is
    // refused by that size; message 6 has none and is refused by MessageSizeLimit. Message 5 is
    // listed at 20 and its text is exactly 20 bytes long, so it passes. The good messages around
    // the failures show that one refusal does not spill over.
    EXPECT_EQ(ExportBatch(client_, {{1, 11}, {2, 12}, {3, 13, 10}, {4, 14}, {5, 15, 20}, {6, 16}}),
              (std::vector<std::string>{
                  "1|a|11|0|" + one + "|",
                  "2|||0||the server sent the message with UID 99 in place of UID 12",
                  "3|||0||the server announced 70000 bytes of message data for a message of 10 bytes",
                  "4|||0||the server's answer carried no UID",
                  "5|d|15|0|" + four + "|",
                  "6|||0||the server announced 70000 bytes of message data, more than the limit of 60000",
              }));
    EXPECT_TRUE(client_.Connected()) << "the refused data was read and dropped";
    EXPECT_FALSE(client_.ReplyInProgress());
    client_.Disconnect(false);
  }
}

TEST_F(FetchExchangeTest, TheListPassMergesSplitItemsAndRefusesAHeaderLargerThanItsMessage) {
  const std::string h1 = "Subject: one\r\n\r\n", h2 = "Subject: two\r\n\r\n";
  // The second response for message 1 carries no UID, so the list pass joins the parts by sequence
  // number. For message 2 the header comes before size and UID.
  Answer("* 1 FETCH (UID 5 RFC822.SIZE 100)\r\n* 1 FETCH (BODY[HEADER] " + Literal(h1) + ")\r\n"
         "* 2 FETCH (BODY[HEADER] " + Literal(h2) + ")\r\n* 2 FETCH (RFC822.SIZE 200 UID 6)\r\n"
         "* 3 FETCH (UID 7 RFC822.SIZE 10 BODY[HEADER] " + Literal(std::string(70000, 'h')) + ")\r\n"
         "* 4 FETCH (UID x RFC822.SIZE 10)\r\nC3 OK done\r\n", 3);
  client_.LeaveUnread = true;
  std::vector<std::string> seen;
  // The status is the server's and stays "OK" although two of the four messages failed; a caller
  // learns of those through Failure.
  EXPECT_EQ(client_.FetchMessageList(1, 4,
                                     [&](const ListedMessage& m) {
                                       seen.push_back(std::to_string(m.Index) + "|" + std::to_string(m.Size) + "|" +
                                                      std::to_string(m.UID) + "|" + *m.Header + "|" + m.Failure);
                                     }),
            "OK");
  // A failed entry keeps nothing that was read before the failure: message 3 did send UID 7 and
  // size 10, yet it is reported with size -1, UID 0 and an empty header.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "1|100|5|" + h1 + "|",
                      "2|200|6|" + h2 + "|",
                      "3|-1|0||the server announced 70000 bytes of message data for a message of 10 bytes",
                      "4|-1|0||'x' is not a valid integer value",
                  }));
  EXPECT_TRUE(client_.Connected());
}

// Neighbouring numbers join into first:last, even when there are just two, as 7 and 8 become 7:8;
// a lone 5 stays as it is. No numbers give an empty string, which is no valid set to put into a
// command.
TEST(MessageSetTest, RunsBecomeRanges) {
  EXPECT_EQ(MessageSet({1, 2, 3, 5, 7, 8}), "1:3,5,7:8");
  EXPECT_EQ(MessageSet({4}), "4");
  EXPECT_EQ(MessageSet({}), "");
}

}  // namespace
}  // namespace qf::imap

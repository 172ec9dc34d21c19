// A server that sends mutated replies: every client operation ends, with a
// result or an error, and nothing crashes (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "memory_peer.h"

namespace qf::imap {
namespace {

// A literal with its size announced.
std::string Literal(const std::string& bytes) { return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes; }

const std::string kAnswers[] = {
    "* CAPABILITY IMAP4rev1\r\nC1 OK done\r\n",
    "* LIST () \"/\" INBOX\r\n* LIST () \"/\" {8}\r\nSay \"hi\"\r\n* LIST (\\Noselect) NIL \"a b\"\r\nC2 OK done\r\n",
    "* 3 EXISTS\r\n* FLAGS (\\Seen)\r\n* OK [UIDVALIDITY 5] x\r\nC3 OK [READ-WRITE] done\r\n",
    "* 1 FETCH (RFC822.SIZE 20)\r\n* 2 FETCH (FLAGS (\\Seen))\r\n* 2 FETCH (RFC822.SIZE 5)\r\n"
    "* 3 FETCH (RFC822.SIZE 7)\r\nC4 OK done\r\n",
    "* 2 FETCH (RFC822.HEADER " + Literal("Subject: x\r\nFrom: a@b\r\n\r\n") + ")\r\nC5 OK done\r\n",
    "* 2 FETCH (UID 9 RFC822 " + Literal("Subject: y\r\nMIME-Version: 1.0\r\n\r\n.line\r\n..two\r\nend\r\n") +
        " FLAGS (\\Seen))\r\nC6 OK done\r\n",
};

std::string Mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    const std::size_t at = random() % text.size();
    constexpr std::string_view kPieces = "{}()\"\\*+ \r\n0123456789-";
    switch (random() % 4) {
      case 0:
        text[at] = static_cast<char>(random() & 0xFF);
        break;
      case 1:
        text.insert(at, 1, kPieces[random() % kPieces.size()]);
        break;
      case 2:
        text.erase(at, 1 + random() % 12);
        break;
      default:
        text.resize(at);
    }
  }
  return text;
}

class MutatedRepliesTest : public test::MemoryPeerTest {};

TEST_F(MutatedRepliesTest, EveryOperationEndsWithAResultOrAnError) {
  std::mt19937 random(9);
  int fetched = 0;  // rounds that got as far as a whole message
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const std::size_t broken = random() % std::size(kAnswers);
    auto& peer = Peer("* PREAUTH ready\r\n", AtEnd::kSilence, 1 + random() % 9);
    for (std::size_t i = 0; i < std::size(kAnswers); ++i) {
      peer.QueueAnswer(i == broken ? Mutate(kAnswers[i], random) : kAnswers[i]);
    }
    try {
      client_.Connect(true);
      StringList names;
      client_.FetchMailboxNames(names);
      client_.OpenMailbox("INBOX");
      client_.FetchMailboxSize();
      message::Message header, whole;
      client_.FetchMessageHeader(2, header);
      if (client_.FetchMessage(2, whole) && whole.Body.size() == 3) ++fetched;
    } catch (const std::exception&) {
      // Any error is fine, as long as it is one.
    }
    EXPECT_FALSE(client_.ReplyInProgress() && !client_.Connected());
  }
  EXPECT_GT(fetched, 200);  // the mutations leave most of the road open
}

}  // namespace
}  // namespace qf::imap

// Random and mutated header blocks through interpretation and the encoded-word
// coders: nothing may throw, nothing may crash (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "message/encoded_words.h"
#include "message/message.h"
#include "time_zone_guard.h"

namespace qf::message {
namespace {

const std::vector<std::string> kSeeds = {
    "From: =?ISO-8859-1?Q?Andr=E9?= <andre@example.org>",
    "To: \"Doe, J\" <j@x>, (comment) k@y, Friends: a@b, c@d;",
    "Subject: =?UTF-8?B?8J+YgA==?= =?iso-2022-jp?B?GyRCJDkbKEI=?= tail",
    "Date: Tue, 15 Nov 1994 08:12:31 +0200",
    "Content-Type: multipart/mixed; boundary=\"=_abc\"; charset=utf-8",
    "X-Priority: 1 (Highest)",
    "Newsgroups: a.b, \"c,d\", e",
    "Message-ID: <id@host>",
    "Reply-To: <>",
    "MIME-Version: 1.0",
    "\tcontinued line",
};

// Makes one to six small edits. An erase can empty the line, so the loop checks for that before
// the length is used as a divisor.
std::string Mutate(std::string line, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < edits && !line.empty(); ++i) {
    const std::size_t at = random() % line.size();
    switch (random() % 4) {
      case 0:
        line[at] = static_cast<char>(random() & 0xFF);
        break;
      case 1:
        // The literal spells out 19 characters; index 19 picks its closing NUL, so a zero byte can
        // be inserted as well.
        line.insert(at, 1, "=?_:;<>\"(),@\\ \t\r\n\x1B\xFF"[random() % 20]);
        break;
      case 2:
        line.erase(at, 1 + random() % 8);
        break;
      default:
        // Copies a piece of up to 11 characters from the line into itself, which can double
        // quotes, brackets or word marks.
        line.insert(at, line.substr(random() % line.size(), random() % 12));
        break;
    }
  }
  return line;
}

TEST(HeaderFuzzTest, NothingThrowsOnRandomAndMutatedHeaders) {
  test::TimeZoneGuard zone("CET-1");
  // The fixed seed makes the sequence repeat from run to run, so the round number printed on
  // failure leads back to the same headers.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    Message m;
    const int lines = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      // About one line in five is pure random bytes, from empty up to 119 long. The others are
      // mutated seeds, which stay close enough to real headers to get deeper into the parsers.
      if (random() % 5 == 0) {
        std::string junk(random() % 120, '\0');
        for (char& c : junk) c = static_cast<char>(random() & 0xFF);
        m.Headers.Add(junk);
      } else {
        m.Headers.Add(Mutate(kSeeds[random() % kSeeds.size()], random));
      }
    }
    ASSERT_NO_THROW(m.InterpretHeaders()) << round;
    for (const std::string& line : m.Headers.Lines) {
      ASSERT_NO_THROW(DecodeHeaderText(line));
      // The charsets mix different coders with an unknown name, which has to be handled without
      // throwing too.
      for (const char* charset : {"ISO-8859-1", "UTF-8", "ISO-2022-JP", "Big5", "x-unknown"}) {
        const char letter = "QB8"[random() % 3];
        ASSERT_NO_THROW(EncodeHeaderText(line, kAddressSpecials, letter, charset));
      }
    }
    // The senders come from the damaged headers. The last argument also takes the path that fills
    // in missing names.
    ASSERT_NO_THROW(EncodeAddressList(m.FromList, 'Q', "ISO-8859-1", true));
  }
}

}  // namespace
}  // namespace qf::message

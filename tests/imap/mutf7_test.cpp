/*
 * Checks the modified UTF-7 coder for mailbox names in both directions. Known pairs and a sweep up
 * to U+00FF must survive Encode followed by Decode. Malformed wire names run through two paths:
 * Decode throws with an exact message, while DecodeMailboxName gives the name back unchanged.
 */
#include <gtest/gtest.h>

#include "imap/mutf7.h"

namespace qf::imap {
namespace {

// Covers code points up to U+FFFF, as there is no four-byte form. U+00E9 gives 0xC0 | 3 and 0x80 |
// 0x29, the bytes C3 A9.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(MUTF7Test, KnownNames) {
  const struct {
    std::string text, wire;
  } cases[] = {
      {"INBOX", "INBOX"},
      {"&", "&-"},
      {"Tom & Jerry", "Tom &- Jerry"},
      {"Entw\xC3\xBC" "rfe", "Entw&APw-rfe"},
      {"\xC3\xA9", "&AOk-"},
      {"~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
      {"\xF0\x9F\x98\x80", "&2D3eAA-"},
      {"", ""},
  };
  MUTF7 coder;
  for (const auto& c : cases) {
    EXPECT_EQ(coder.Encode(c.text), c.wire) << c.wire;
    EXPECT_EQ(coder.Decode(c.wire), c.text) << c.wire;
  }
}

TEST(MUTF7Test, EveryCharacterUpToFFRoundTrips) {
  MUTF7 coder;
  for (char32_t cp = 0; cp <= 0xFF; ++cp) {
    // The character stands alone, then doubled at the end, so a shift has to close before "b",
    // hold two characters and close at the end of the text.
    const std::string text = "a" + Utf8(cp) + "b" + Utf8(cp) + Utf8(cp);
    const std::string wire = coder.Encode(text);
    for (char c : wire) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << static_cast<int>(cp);
    EXPECT_EQ(coder.Decode(wire), text) << static_cast<int>(cp) << " " << wire;
  }
}

TEST(MUTF7Test, InvalidUtf8BytesAreTakenAsLatin1) {
  EXPECT_EQ(MUTF7().Encode("caf\xE9"), "caf&AOk-");
}

TEST(MUTF7Test, DecoderErrorsSayWhatIsWrong) {
  // "&AOk-" is valid, but "&AOl-" leaves a nonzero bit behind its 16-bit unit.
  const struct {
    std::string wire, message;
  } cases[] = {
      {"caf\xE9", "Illegal char #233 in UTF7 sequence."},
      {"a\tb", "Illegal char #9 in UTF7 sequence."},
      {"&AO!-", "Illegal char #33 in UTF7 sequence."},
      {"&AO-", "Illegal bit shifting in MUTF7 string"},
      {"&AEE-", "US-ASCII char #65 in UTF7 sequence."},
      {"&AOk", "Missing unescape in UTF7 sequence."},
      {"&AOl-", "Illegal bit boundaries in UTF7 sequence."},
      {"&2D0-", "Unpaired surrogate in UTF7 sequence."},
  };
  for (const auto& c : cases) {
    try {
      MUTF7().Decode(c.wire);
      ADD_FAILURE() << c.wire;
    } catch (const MUTF7DecodeError& e) {
      EXPECT_EQ(e.what(), c.message) << c.wire;
    }
    EXPECT_EQ(DecodeMailboxName(c.wire), c.wire) << "a name that fails to decode is kept";
  }
}

}  // namespace
}  // namespace qf::imap

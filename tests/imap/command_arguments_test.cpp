/*
 * Checks how text becomes an IMAP command argument: atoms pass unchanged, while other text is
 * quoted, with quote marks and backslashes escaped. Line breaks and NUL are refused, because a
 * quoted string cannot carry them. The resulting error names the field but must not repeat the
 * value, which may be a password.
 */
#include <gtest/gtest.h>

#include "imap/command_arguments.h"
#include "imap/errors.h"

namespace qf::imap {
namespace {

TEST(CommandArgumentsTest, AtomsStandAndEverythingElseIsQuoted) {
  const struct {
    std::string value;
    std::string argument;
  } cases[] = {
      {"alice", "alice"},
      {"alice@example.org", "alice@example.org"},
      {"x]y", "x]y"},
      {"", "\"\""},
      {"wonder land", "\"wonder land\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"(x)", "\"(x)\""},
      {"{5}", "\"{5}\""},
      {"100%*", "\"100%*\""},
      {"gr\xC3\xBC\xC3\x9F", "\"gr\xC3\xBC\xC3\x9F\""},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatAstring(c.value, "user name"), c.argument) << c.value;
}

TEST(CommandArgumentsTest, LineBreaksAndNulCannotBeSentAndAreNotEchoed) {
  // The length 7 keeps the NUL inside the last string; without it the text would end at "se" and
  // be accepted.
  for (const std::string& value : {std::string("se\r\ncret"), std::string("se\ncret"),
                                  std::string("se\rcret"), std::string("se\0cret", 7)}) {
    try {
      FormatAstring(value, "password");
      ADD_FAILURE() << "accepted a value with a line break or NUL";
    } catch (const CommandArgumentError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("password"), std::string::npos);
      EXPECT_EQ(text.find("cret"), std::string::npos) << "the value leaked into the message";
    }
  }
}

}  // namespace
}  // namespace qf::imap

// Commands split into words without a shell, and the first line a program
// prints (how an OAuth token helper is asked).
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/error.h"

namespace qf::platform {
namespace {

TEST(ChildProcessTest, CommandsAreSplitIntoWordsWithoutAShell) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"pizauth show  mail", {"pizauth", "show", "mail"}},
      {"  oama access 'a b@example.org' ", {"oama", "access", "a b@example.org"}},
      {R"(printf "%s\n" "say \"hi\"" \$HOME)", {"printf", R"(%s\n)", R"(say "hi")", "$HOME"}},
      {R"(cat ~/token.* $(rm -rf x) '' ; x)", {"cat", "~/token.*", "$(rm", "-rf", "x)", "", ";", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandWords(c.text), c.words) << c.text;
  for (const char* bad : {"", "   ", "helper 'open", "helper \"open"}) {
    EXPECT_THROW(SplitCommandWords(bad), Error) << bad;
  }
}

std::string RunError(const std::vector<std::string>& words, int limit_ms = 5000) {
  try {
    RunForFirstLine(words, limit_ms);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(ChildProcessTest, TheFirstLineIsTakenAndFailuresNeverShowTheOutput) {
  EXPECT_EQ(RunForFirstLine({"printf", "tok-1\\r\\nsecond line\\n"}, 5000), "tok-1");
  EXPECT_EQ(RunForFirstLine({"printf", "no line end"}, 5000), "no line end");
  EXPECT_EQ(RunError({"sh", "-c", "echo secret-token; exit 3"}), "sh failed (exit status 3).");
  EXPECT_EQ(RunError({"true"}), "true wrote no line to its output.");
  EXPECT_EQ(RunError({"/no/such/helper"}), "Could not run /no/such/helper: No such file or directory");
  EXPECT_EQ(RunError({"sleep", "5"}, 200), "sleep did not finish within 200 milliseconds.");
  // A helper that prints its line and lingers is waited for, within the limit.
  EXPECT_EQ(RunError({"sh", "-c", "echo tok; sleep 5"}, 300), "sh did not finish within 300 milliseconds.");
}

}  // namespace
}  // namespace qf::platform

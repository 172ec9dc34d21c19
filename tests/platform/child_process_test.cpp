// Commands split into words without a shell, and the first line a program
// prints (how an OAuth token helper is asked).
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <unistd.h>

#include "file_text.h"
#include "test_certificates.h"

#include "platform/wait_slices.h"
#include "platform/child_process.h"
#include "platform/error.h"
#include "platform/stop_request.h"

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
  // A helper that prints its line and stays (to refresh its tokens, say) is
  // given a short grace and then left alone: the line is the token.
  EXPECT_EQ(RunForFirstLine({"sh", "-c", "echo tok; sleep 5"}, 300), "tok");
}

TEST(ChildProcessTest, TheCallerBreathesWhileTheHelperThinks) {
  int calls = 0;
  EXPECT_EQ(RunForFirstLine({"sh", "-c", "sleep 0.3; echo tok"}, 5000, [&] { ++calls; }), "tok");
  EXPECT_GE(calls, 2) << "called while waiting, not only once";
}

// The window's Disconnect (its step between slices) ends the wait for a
// helper that takes its time, at once and with the helper.
TEST(ChildProcessTest, TheOwnersStopEndsTheWaitForAHelper) {
  const auto start = std::chrono::steady_clock::now();
  const WaitSlices stop_soon([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
  EXPECT_EQ(RunError({"sh", "-c", "sleep 30; echo late"}, 20000), kStoppedText);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ChildProcessTest, AHelperThatTimesOutEndsWithAllItStarted) {
  test::TempDir dir;
  const std::string pid_file = dir.Path() + "/pid";
  // The helper starts a process of its own and then never writes its line.
  EXPECT_EQ(RunError({"sh", "-c", "sleep 30 & echo $! > " + pid_file + "; wait"}, 500),
            "sh did not finish within 500 milliseconds.");
  const pid_t started = static_cast<pid_t>(std::stol(test::FileText(pid_file)));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    // Killed with its group: gone, or a zombie until someone reaps it.
    const std::string stat = ::kill(started, 0) == 0 ? test::FileText("/proc/" + std::to_string(started) + "/stat") : "";
    gone = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!gone) ::usleep(10000);
  }
  EXPECT_TRUE(gone) << "process " << started << " the helper started is still running";
}

TEST(ChildProcessTest, TheHelperRunsWithDefaultSignalActions) {
  // Ignored here, SIGTERM must not stay ignored in the helper.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &saved);
  const std::string disposition = RunForFirstLine({"sh", "-c", "grep SigIgn /proc/self/status | cut -f2"}, 5000);
  ::sigaction(SIGTERM, &saved, nullptr);
  const unsigned long long ignored = std::stoull(disposition, nullptr, 16);
  EXPECT_EQ(ignored & (1ULL << (SIGTERM - 1)), 0u) << disposition;
}

}  // namespace
}  // namespace qf::platform

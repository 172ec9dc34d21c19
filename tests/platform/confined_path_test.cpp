// Paths below a root, never reached through a link; control bytes made visible;
// no core dumps.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/confined_path.h"
#include "platform/core_dumps.h"
#include "platform/file_stream.h"
#include "platform/visible_text.h"
#include "test_certificates.h"

namespace qf::platform {
namespace {

namespace fs = std::filesystem;

// Covers both sides of confinement: plain relative paths are created level by level, while links
// and paths that step outside are refused with a FileError.
TEST(ConfinedPathTest, DirectoriesAreMadeBelowTheRootAndNoLinkIsFollowed) {
  const test::TempDir temp;
  const std::string root = temp.Path() + "/root";
  fs::create_directories(root);
  EXPECT_EQ(MakeConfinedDirectory(root, "a/b/c"), root + "/a/b/c");
  EXPECT_TRUE(fs::is_directory(root + "/a/b/c"));
  EXPECT_EQ(MakeConfinedDirectory(root, "."), root);

  // The link sits inside the root but points to a sibling of it, so following it would create "x"
  // outside.
  const std::string outside = temp.Path() + "/outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root + "/link");
  try {
    MakeConfinedDirectory(root, "link/x");
    ADD_FAILURE() << "a link was followed";
  } catch (const FileError& e) {
    // The message has to name the link itself, not the full path that was asked for.
    EXPECT_NE(std::string(e.what()).find(root + "/link is a symbolic link or a file"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(outside + "/x"));
  // Doubled slashes and a leading "./" are refused as well, although they would stay below the
  // root; only "." alone is accepted, as checked above.
  for (const char* bad : {"..", "a/../..", "/tmp", "a//b", "./a"}) {
    EXPECT_FALSE(IsConfinedPath(bad)) << bad;
    EXPECT_THROW(MakeConfinedDirectory(root, bad), FileError) << bad;
  }
  EXPECT_TRUE(IsConfinedPath("a/b.mbox"));
  // The percent escape is not decoded, so "%2E." is an ordinary four-character name and not "..".
  EXPECT_TRUE(IsConfinedPath("%2E./x"));
}

TEST(ConfinedPathTest, AFileIsNeverOpenedThroughALink) {
  const test::TempDir temp;
  const std::string target = temp.Path() + "/target";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, temp.Path() + "/link");
  // O_TRUNC would empty the target if the link were followed; the size check below still finds the
  // 4 bytes of "keep".
  EXPECT_THROW(OpenNoFollow(temp.Path() + "/link", O_RDWR | O_CREAT | O_TRUNC), FileError);
  EXPECT_THROW(RefuseSymbolicLink(temp.Path() + "/link"), FileError);
  EXPECT_EQ(fs::file_size(target), 4u);
  // A missing file is an ordinary result, reported as -1 with errno set, while a link throws.
  EXPECT_EQ(OpenNoFollow(temp.Path() + "/missing", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
  // Returning without an exception is the check here: a path that does not exist is no link.
  RefuseSymbolicLink(temp.Path() + "/missing");
}

TEST(VisibleTextTest, ControlCharactersAreWrittenOut) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain Caf\xC3\xA9", "plain Caf\xC3\xA9"},
      {"\x1B]0;title\a\x1B[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {"line\r\nINFO: fake", "line\\x0D\\x0AINFO: fake"},
      {"csi \xC2\x9B" "2J del \x7F", "csi \\u009B2J del \\x7F"},
      {std::string("nul\0!", 5), "nul\\x00!"},
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.text), c.shown) << c.shown;
}

TEST(CoreDumpsTest, TheProcessLeavesNoCoreAndIsNotDumpable) {
  // Lowered limits would stay with the whole test program, so they are set in a child. It reports
  // through its exit status and leaves with _exit, which skips the exit handlers it inherited.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DisableCoreDumps();
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && limit.rlim_cur == 0 && limit.rlim_max == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qf::platform

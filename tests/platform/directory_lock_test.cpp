#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/directory_lock.h"
#include "platform/file_stream.h"
#include "test_certificates.h"

namespace qf::platform {
namespace {

TEST(DirectoryLockTest, OneHolderAtATimeAndNoFileLeftBehind) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/" + DirectoryLock::kFileName;
  std::optional<DirectoryLock> first(std::in_place, dir.Path());
  EXPECT_TRUE(std::filesystem::exists(file));
  try {
    DirectoryLock second(dir.Path(), 300);
    ADD_FAILURE() << "two holders";
  } catch (const DirectoryBusyError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Another export into " + dir.Path() + " is running (process " + std::to_string(::getpid()) + ").");
  }
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  DirectoryLock again(dir.Path(), 0);  // free at once
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The busy error names the process the system says holds the lock, whatever
// id the file holds; a lock file that is a link is refused, its target kept.
TEST(DirectoryLockTest, TheHolderIsNamedTrulyAndALinkIsNeverFollowed) {
  test::TempDir dir;
  const std::string file = dir.Path() + "/" + DirectoryLock::kFileName;
  {
    DirectoryLock held(dir.Path(), "own.lock", dir.Path() + "/a.mbox", 0);
    std::ofstream(dir.Path() + "/own.lock") << "999999\n";
    try {
      DirectoryLock second(dir.Path(), "own.lock", dir.Path() + "/a.mbox", 200);
      ADD_FAILURE() << "two holders";
    } catch (const DirectoryBusyError& e) {
      EXPECT_EQ(std::string(e.what()), "Another export into " + dir.Path() + "/a.mbox is running (process " +
                                           std::to_string(::getpid()) + ").");
    }
    DirectoryLock other(dir.Path(), 0);  // another file: another lock
  }
  const std::string target = dir.Path() + "/precious";
  std::ofstream(target) << "keep me";
  std::filesystem::create_symlink(target, file);
  EXPECT_THROW(DirectoryLock(dir.Path(), 0), FileError);
  EXPECT_EQ(std::filesystem::file_size(target), 7u);
}

}  // namespace
}  // namespace qf::platform

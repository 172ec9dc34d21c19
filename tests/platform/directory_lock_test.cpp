#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/directory_lock.h"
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

}  // namespace
}  // namespace qf::platform

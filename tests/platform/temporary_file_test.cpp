// Naming a finished file without replacing another, also where the file
// system has neither a no-replace rename nor hard links.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "file_text.h"
#include "platform/file_time.h"
#include "platform/temporary_file.h"
#include "test_certificates.h"

namespace qf::platform {
namespace {

// Stands in for the no-replace rename. EINVAL is what Linux reports when a file system does not
// support the flag.
int Refuse(const char*, const char*) {
  errno = EINVAL;
  return -1;
}
// Stands in for link(). EPERM is what Linux reports for a file system without hard links.
int RefuseLink(const char*, const char*) {
  errno = EPERM;
  return -1;
}

// The file system of a FUSE or SMB mount: no RENAME_NOREPLACE, no link().
class WithoutRenameOrLinks {
 public:
  // The naming calls are shared by the whole process. The current ones are saved before they are
  // replaced, and the destructor puts them back so that later tests get the real ones.
  WithoutRenameOrLinks() : saved_(TemporaryFileNamingCalls()) { TemporaryFileNamingCalls() = {Refuse, RefuseLink}; }
  ~WithoutRenameOrLinks() { TemporaryFileNamingCalls() = saved_; }

 private:
  NamingCalls saved_;
};

// A default-constructed iterator marks the end, and "." and ".." are not listed, so an empty
// directory counts as 0.
std::size_t Entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(TemporaryFileTest, ANameIsClaimedOnlyWhenFreeWhateverTheFileSystemCanDo) {
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback);
    test::TempDir dir;
    std::ofstream(dir.Path() + "/taken") << "first";
    // Declared outside the inner block, so the replaced calls stay in force until the temporary
    // file has been destroyed.
    std::optional<WithoutRenameOrLinks> file_system;
    if (fallback) file_system.emplace();
    {
      TemporaryFile file(dir.Path());
      file.Stream().Write(std::string(3 << 20, 'x'));  // more than one copy buffer
      // A refused claim must leave the temporary file usable, since the same object claims "free"
      // next.
      EXPECT_FALSE(file.ClaimName(dir.Path() + "/taken"));
      EXPECT_EQ(test::FileText(dir.Path() + "/taken"), "first") << "never replaced";
      EXPECT_TRUE(file.ClaimName(dir.Path() + "/free"));
    }
    EXPECT_EQ(test::FileText(dir.Path() + "/free"), std::string(3 << 20, 'x'));
    // The two entries are "taken" and "free". They are counted after the TemporaryFile is gone, so
    // its own cleanup is included.
    EXPECT_EQ(Entries(dir.Path()), 2u) << "no temporary file is left";
  }
}

TEST(TemporaryFileTest, TheCopyKeepsTheDateTheFileWasGiven) {
  WithoutRenameOrLinks file_system;
  test::TempDir dir;
  TemporaryFile file(dir.Path());
  file.Stream().Write("dated");
  // Closed before the date is set, because a later write of buffered data would change the
  // modification time again.
  file.Stream().Close();
  ASSERT_TRUE(SetFileTime(file.Path(), EncodeDateTime({2020, 3, 4, 5, 6, 7, 0})));
  const auto sent = std::filesystem::last_write_time(file.Path());
  ASSERT_TRUE(file.ClaimName(dir.Path() + "/dated.eml"));
  // With rename and link refused, the named file is a new copy with a time of its own unless the
  // date is carried over.
  EXPECT_EQ(std::filesystem::last_write_time(dir.Path() + "/dated.eml"), sent);
}

}  // namespace
}  // namespace qf::platform

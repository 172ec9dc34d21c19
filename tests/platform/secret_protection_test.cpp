// Saved passwords are protected for the user: only the same user's key reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/secret_protection.h"
#include "test_certificates.h"

namespace qf::platform {
namespace {

// Plays several users by pointing XDG_CONFIG_HOME at a different directory for each; the key is
// kept below it, so changing the account changes the key.
class SecretProtectionTest : public ::testing::Test {
 protected:
  // The constructor body runs after the members are initialized, so dir_ is already set when
  // UseAccount reads it.
  SecretProtectionTest() { UseAccount("alice"); }
  ~SecretProtectionTest() override { ::unsetenv("XDG_CONFIG_HOME"); }
  void UseAccount(const std::string& name) { ::setenv("XDG_CONFIG_HOME", (dir_ + "/" + name).c_str(), 1); }
  static unsigned Mode(const std::string& path) {
    // Starts as zeros, so a path that does not exist yields mode 0 and fails the comparison.
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }

  test::TempDir temp_;
  const std::string dir_ = temp_.Path();
};

TEST_F(SecretProtectionTest, ProtectedValuesReadBackAndHideTheSecret) {
  for (const std::string& secret : {std::string(), std::string("p"), std::string("s3cr\xC3\xA9t \"=;[x]"),
                                   std::string(300, 'k')}) {
    const std::string value = ProtectSecret(secret);
    EXPECT_TRUE(IsProtectedSecret(value));
    // One to three characters could turn up in the protected text by chance, so only longer
    // secrets are searched for.
    if (secret.size() > 3) {
      EXPECT_EQ(value.find(secret.substr(0, 4)), std::string::npos);
    }
    // The protected value has to fit on a single line.
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(UnprotectSecret(value), secret);
  }
  EXPECT_NE(ProtectSecret("same"), ProtectSecret("same")) << "a fresh nonce each time";
  EXPECT_EQ(Mode(SecretKeyPath()), 0600u);
  EXPECT_EQ(Mode(dir_ + "/alice/quillfern"), 0700u);
}

TEST_F(SecretProtectionTest, AnotherAccountOrADamagedValueReadsNothing) {
  const std::string value = ProtectSecret("hunter2");
  std::string damaged = value;
  // Swaps one character for a different one whatever it was: 'A' becomes 'B' and anything else
  // becomes 'A'.
  damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == 'A' ? 'B' : 'A';
  // Tried in turn: an altered value, one cut short, the bare prefix, and two bodies that
  // ProtectSecret did not make. Each gives an empty optional, not an exception.
  for (const std::string& bad : {damaged, value.substr(0, value.size() - 4), std::string(kProtectedPrefix),
                                 std::string(kProtectedPrefix) + "!!!!", std::string(kProtectedPrefix) + "AAAA"}) {
    EXPECT_FALSE(UnprotectSecret(bad).has_value()) << bad;
  }
  UseAccount("bob");
  EXPECT_FALSE(UnprotectSecret(value).has_value()) << "bob has no key yet";
  // Called for its side effect: bob now has a key of his own, and it must not open alice's value
  // either.
  ProtectSecret("bob's own");
  EXPECT_FALSE(UnprotectSecret(value).has_value()) << "bob's key is another";
  // Back to the first directory: nothing done as bob may have changed alice's key.
  UseAccount("alice");
  EXPECT_EQ(UnprotectSecret(value), "hunter2");
}

TEST_F(SecretProtectionTest, PlainValuesAreNotProtected) {
  EXPECT_FALSE(IsProtectedSecret("hunter2"));
  EXPECT_FALSE(IsProtectedSecret(""));
  EXPECT_FALSE(UnprotectSecret("hunter2").has_value());
}

}  // namespace
}  // namespace qf::platform

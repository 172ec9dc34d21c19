/*
 * Follows a text through Secret objects as it is taken over, moved, extended, copied and cleared,
 * and checks that each source is left empty and zeroed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/secret.h"

namespace qf::platform {
namespace {

// Looks at the whole capacity and not just size(), because an emptied string can still hold old
// characters in its buffer.
bool AllZero(const std::string& s) {
  return std::all_of(s.data(), s.data() + s.capacity(), [](char c) { return c == '\0'; });
}

TEST(SecretTest, NothingIsLeftInWhatItTookOrLetGoOf) {
  // The short text usually fits inside the string object and the long one needs heap memory;
  // moving treats the two differently.
  for (const std::string text : {std::string("short"), std::string(100, 'p')}) {
    std::string taken = text;
    Secret secret(std::move(taken));
    EXPECT_EQ(secret.Text(), text);
    EXPECT_TRUE(taken.empty() && AllZero(taken)) << "the string it was taken from keeps nothing";
    Secret moved(std::move(secret));
    EXPECT_EQ(moved.Text(), text);
    EXPECT_TRUE(secret.empty() && AllZero(secret.Text()));
    moved.Append(" and more").Append(std::string(200, 'm'));
    EXPECT_EQ(moved.Text(), text + " and more" + std::string(200, 'm'));
    Secret copy = moved;
    moved.clear();
    EXPECT_TRUE(moved.empty() && AllZero(moved.Text()));
    EXPECT_EQ(copy.View().substr(0, text.size()), text);
  }
}

}  // namespace
}  // namespace qf::platform

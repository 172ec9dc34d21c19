/*
 * Runs ErrorBoxText over a table of messages: a full stop is added after a letter, a digit or a
 * non-ASCII character, while closing punctuation, even a comma or a bracket, and an empty message
 * stay unchanged.
 */
#include <gtest/gtest.h>

#include "app/error_box.h"

namespace qf::app {
namespace {

TEST(ErrorBoxTest, AppendsAFullStopUnlessTheMessageEndsInPunctuation) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"Unable to write to x", "Unable to write to x."},
      {"Done.", "Done."},
      {"Really?", "Really?"},
      {"Stop!", "Stop!"},
      {"(see log)", "(see log)"},
      {"ends with a comma,", "ends with a comma,"},
      {"ends in 7", "ends in 7."},
      {"Entw\xC3\xBC", "Entw\xC3\xBC."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace qf::app

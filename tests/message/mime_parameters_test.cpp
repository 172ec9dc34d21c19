/*
 * Checks that a header parameter is found by its whole name and decoded to UTF-8, whether it is
 * written plainly, with a charset and percent escapes, or in numbered pieces. A missing parameter
 * gives no value at all rather than an empty one.
 */
#include <gtest/gtest.h>

#include "message/mime_parameters.h"

namespace qf::message {
namespace {

// Pieces are joined by number, not by position: the *1* piece comes first in its header, yet the
// result is "a\xC3\xA9" followed by " b.txt". Where both forms occur, name* wins over name.
TEST(MimeParametersTest, PlainAndRfc2231FormsGiveTheValue) {
  const struct {
    const char* header;
    const char* name;
    const char* text;  // nullptr: absent
    bool extended;
  } cases[] = {
      {"attachment; filename=\"a b.pdf\"", "filename", "a b.pdf", false},
      {"attachment; filename=plain.txt; size=3", "filename", "plain.txt", false},
      {"attachment; filename*=UTF-8''%C3%9Cbersicht.pdf", "filename", "\xC3\x9C" "bersicht.pdf", true},
      {"attachment; filename*=iso-8859-1'de'%FCber.txt", "filename", "\xC3\xBC" "ber.txt", true},
      {"attachment; filename*0=\"long \"; filename*1=\"name.pdf\"", "filename", "long name.pdf", true},
      {"attachment; filename*1*=%20b.txt; filename*0*=UTF-8''a%C3%A9", "filename", "a\xC3\xA9 b.txt", true},
      {"application/pdf; name=\"=?UTF-8?Q?x?=\"; name*=UTF-8''y", "name", "y", true},
      {"text/plain; name=\"charset.txt\"; charset=utf-8", "charset", "utf-8", false},
      {"text/plain; filename=\"a;b\"", "filename", "a;b", false},
      {"text/plain; filename=x", "name", nullptr, false},  // whole names only
      {"text/plain", "name", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const auto value = MimeParameterValue(c.header, c.name);
    ASSERT_EQ(value.has_value(), c.text != nullptr);
    if (!value) continue;
    EXPECT_EQ(value->text, c.text);
    EXPECT_EQ(value->extended, c.extended);
  }
}

}  // namespace
}  // namespace qf::message

/*
 * Checks two text helpers by comparing their results with fixed tables: one turns a mail folder's
 * name into a single directory name, the other fills printf-like patterns using the locale's
 * decimal separator.
 */
#include <gtest/gtest.h>

#include "exporter/file_names.h"
#include "exporter/format_text.h"

namespace qf::exporter {
namespace {

// A leading INBOX goes, in either letter case, along with the one character after it, but INBOXES
// stays whole. That character may be several bytes long, as the two-byte one before the last x
// shows.
TEST(FileNamesTest, FolderToDirName) {
  const struct {
    std::string folder, dir;
  } cases[] = {
      {"INBOX", "INBOX"},         {"INBOX.Sent", "Sent"},       {"INBOX/Work/2012", "Work-2012"},
      {"INBOXES", "INBOXES"},     {"Archive:Old", "Archive-Old"}, {"INBOX.", "-"},
      {"inbox/x", "x"},           {"Entw\xC3\xBC" "rfe", "Entw\xC3\xBC" "rfe"},
      {"INBOX\xC3\xA9x", "x"},    {"a\\b/c?d*e%f:g|h\"i<j>k", "a-b-c-d-e-f-g-h-i-j-k"},
      {"..", "-.."},              {".hidden", "-.hidden"},      {"\x1B[31mred\a\r\n", "-[31mred---"},
      {"c1\xC2\x9B""2J", "c1-2J"},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderToDirName(c.folder), c.dir) << c.folder;
  // The length is passed because a NUL would otherwise end the string after "a".
  EXPECT_EQ(ReplaceInvalidFileChars(std::string("a\0b", 3)), "a-b");
}

TEST(FormatTextTest, PrintfConversionsWithTheLocaleSeparator) {
  LocaleFormats comma;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(Format(comma, "%d messages in %1.1f MiB.", 3, 1.5), "3 messages in 1,5 MiB.");
  EXPECT_EQ(Format(LocaleFormats(), "%d messages in %1.1f MiB.", 3, 1.5), "3 messages in 1.5 MiB.");
  EXPECT_EQ(Format(comma, "%s: %1.0f%% of %5d", std::string("x"), 99.6, 42), "x: 100% of    42");
  EXPECT_EQ(Format(comma, "missing %s and %d"), "missing  and ");
  EXPECT_EQ(Format(comma, "%d", std::string("wrong kind")), "");
  EXPECT_EQ(Format(comma, "100 % sure"), "100 % sure");
}

}  // namespace
}  // namespace qf::exporter

// The summary lines that end every export: counts, rate, and the folders
// that were not exported.
#include <gtest/gtest.h>

#include "exporter/export_summary.h"
#include "exporter/folder_exports.h"

namespace qf::exporter {
namespace {

TEST(ExportSummaryTest, RatesAreShownInAUnitThatSaysSomething) {
  const struct {
    std::int64_t bytes;
    double seconds;
    int reconnects;
    const char* text;
  } cases[] = {
      {5000000, 2.0, 0, "Summary: 3 exported; 2.0 s, 2.5 MB/s."},
      {3000, 0.1, 0, "Summary: 3 exported; 0.1 s, 30.0 kB/s."},  // not "0.0 MB/s"
      {0, 0.4, 1, "Summary: 3 exported; reconnected 1 time; 0.4 s."},
      {0, 0.4, 2, "Summary: 3 exported; reconnected 2 times; 0.4 s."},
  };
  for (const auto& c : cases) {
    ExportCounts counts;
    counts.Exported = 3;
    counts.Bytes = c.bytes;
    counts.Seconds = c.seconds;
    counts.Reconnects = c.reconnects;
    EXPECT_EQ(FormatExportSummary(LocaleFormats(), counts), c.text);
  }
}

TEST(ExportSummaryTest, FoldersNotReachedOrFailedAreNamed) {
  FolderExportsResult result;
  EXPECT_EQ(FormatFoldersLeftOut(result), "");
  result.End = ExportEnd::kStopped;
  result.FoldersNotReached = {"Work"};
  EXPECT_EQ(FormatFoldersLeftOut(result), "Not exported: the folder Work (stopped before it).");
  result.FoldersNotReached.push_back("Sent");
  result.FoldersFailed = {"Drafts"};
  EXPECT_EQ(FormatFoldersLeftOut(result),
            "Not exported: the folders Work, Sent (stopped before them); Drafts (an error ended it).");
  // Added up, a stop outweighs a lost connection and the names are kept in order.
  FolderExportsResult total;
  FolderExportsResult lost;
  lost.End = ExportEnd::kConnectionLost;
  total.Add(lost);
  total.Add(result);
  total.Add(FolderExportsResult{});
  EXPECT_EQ(total.End, ExportEnd::kStopped);
  EXPECT_EQ(total.FoldersNotReached, (std::vector<std::string>{"Work", "Sent"}));
}

}  // namespace
}  // namespace qf::exporter

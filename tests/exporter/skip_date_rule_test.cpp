// When closing may move the date filter after exports.
#include <gtest/gtest.h>

#include "exporter/skip_date_rule.h"

namespace qf::exporter {
namespace {

// Moving to the earliest start, not the latest, keeps mail that arrived during an export inside
// the next filter. At least one message must have been written, yet an empty complete export still
// counts for the start: 10 then 20 gives 10.
TEST(SkipDateRuleTest, OnlyExportsThatLeftNothingBehindMoveTheFilterToTheFirstStart) {
  struct Export {
    double start;
    int written;
    bool complete;
    // Only the row for a running export sets this to false.
    bool ended = true;
  };
  const struct {
    const char* what;
    std::vector<Export> exports;
    std::optional<double> moved_to;
  } cases[] = {
      {"no export", {}, std::nullopt},
      {"a complete export", {{10, 3, true}}, 10},
      {"an empty export", {{10, 0, true}}, std::nullopt},
      {"a failed or stopped export", {{10, 2, false}}, std::nullopt},
      {"an export still running", {{10, 0, false, false}}, std::nullopt},
      {"two complete exports", {{10, 3, true}, {20, 1, true}}, 10},
      {"an empty one, then a complete one", {{10, 0, true}, {20, 1, true}}, 10},
      {"a complete one, then a failed one", {{10, 3, true}, {20, 1, false}}, std::nullopt},
      {"a failed one, then a complete one", {{10, 3, false}, {20, 1, true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SkipDateRule rule;
    for (const Export& e : c.exports) {
      rule.ExportStarted(e.start);
      // Without this call the export stays open and blocks the move. A failed export blocks it
      // too, even when a complete one follows.
      if (e.ended) rule.ExportEnded(e.written, e.complete);
    }
    EXPECT_EQ(rule.NewSkipDate(), c.moved_to) << c.what;
  }
}

}  // namespace
}  // namespace qf::exporter

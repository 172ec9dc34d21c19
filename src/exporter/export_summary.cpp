/*
 * Adds up export counts and words them as one sentence. Apart from the number exported and the
 * time taken, parts with nothing to tell are left out.
 */
#include "exporter/export_summary.h"

#include <utility>
#include <vector>

namespace qf::exporter {

// A field added to ExportCounts must be added here as well, or totals will miss it. Seconds are
// summed like the counts.
ExportCounts& ExportCounts::operator+=(const ExportCounts& other) {
  Exported += other.Exported;
  TooLarge += other.TooLarge;
  OlderThanFilter += other.OlderThanFilter;
  NoDate += other.NoDate;
  ExportedBefore += other.ExportedBefore;
  Failed += other.Failed;
  NotExported += other.NotExported;
  NotExportedLost += other.NotExportedLost;
  Reconnects += other.Reconnects;
  Bytes += other.Bytes;
  Seconds += other.Seconds;
  return *this;
}

std::string FormatExportSummary(const LocaleFormats& locale, const ExportCounts& c) {
  std::string text = Format(locale, "Summary: %d exported", c.Exported);
  std::string left_out;
  for (const auto& [count, reason] : std::vector<std::pair<int, const char*>>{
           {c.TooLarge, "too large"},
           {c.OlderThanFilter, "older than the date filter"},
           {c.NoDate, "without a readable date"},
           {c.ExportedBefore, "exported before"}}) {
    if (count == 0) continue;
    // The first reason opens the list and later ones follow a comma: "; left out: 2 too large, 5
    // exported before".
    left_out += (left_out.empty() ? "; left out: " : ", ") + Format(locale, "%d %s", count, std::string(reason));
  }
  text += left_out;
  if (c.Failed > 0) text += Format(locale, "; %d failed", c.Failed);
  if (c.NotExported > 0) text += Format(locale, "; %d not exported (stopped)", c.NotExported);
  if (c.NotExportedLost > 0) text += Format(locale, "; %d not exported (connection lost)", c.NotExportedLost);
  if (c.Reconnects > 0) text += Format(locale, c.Reconnects == 1 ? "; reconnected %d time" : "; reconnected %d times", c.Reconnects);
  const double megabytes = static_cast<double>(c.Bytes) / 1e6;
  text += Format(locale, "; %1.1f s", c.Seconds);
  // A short run that moved little shows its rate in kB/s, not as "0.0 MB/s".
  if (c.Seconds > 0 && c.Bytes > 0) {
    const double rate = megabytes / c.Seconds;
    // 0.05 is where one decimal starts to round up to 0.1. For example, 30,000 bytes in 2 seconds
    // are 0.015 MB/s and show as 15.0 kB/s.
    text += rate >= 0.05 ? Format(locale, ", %1.1f MB/s", rate) : Format(locale, ", %1.1f kB/s", rate * 1000);
  }
  return text + ".";
}

}  // namespace qf::exporter

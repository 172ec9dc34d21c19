/*
 * Keeps the outcome of a run and words its warnings; ConnectionLost only records the loss, and
 * ReportStop later reads End and StopReason to choose the count and the text.
 */
#include "exporter/run_report.h"

namespace qf::exporter {

void RunReport::MessageFailed(std::int64_t index, const std::string& reason) {
  ++Counts.Failed;
  // Warn raises Warnings as well, so a failed message counts in both numbers.
  Warn("Could not retrieve message #%d: %s.", index, WithoutFullStops(reason));
}

void RunReport::ConnectionLost(const std::string& reason) {
  End = ExportEnd::kConnectionLost;
  StopReason = WithoutFullStops(reason);
}

void RunReport::ReportStop(std::size_t not_exported) {
  const int count = static_cast<int>(not_exported);
  const char* were = count == 1 ? "%d message was not exported." : "%d messages were not exported.";
  if (End == ExportEnd::kConnectionLost) {
    Counts.NotExportedLost += count;
    // StopReason is joined on outside Format, so a "%" in it is not taken for a format directive.
    observer_.LogWarning("Export stopped: " + StopReason + "; " + Format(locale_, were, count));
  } else {
    End = ExportEnd::kStopped;
    Counts.NotExported += count;
    observer_.LogWarning("Export stopped: " + Format(locale_, were, count));
  }
}

void RunReport::Reset() {
  Counts = ExportCounts();
  Warnings = 0;
  WarningTexts.clear();
  End = ExportEnd::kFinished;
  StopReason.clear();
}

}  // namespace qf::exporter

#pragma once

#include <string>
#include <vector>

#include "exporter/export_observer.h"
#include "exporter/export_summary.h"
#include "exporter/format_text.h"

namespace qf::exporter {

// How a run ended.
enum class ExportEnd {
  kFinished,        // both passes went through (messages may have been left out)
  kStopped,         // the owner asked it to stop (Disconnect, closing, a signal)
  kConnectionLost,  // the connection ended under it; StopReason says why
};

// What one export run has done and said so far: its counts, its warnings
// and how it ended. The run's passes and its reconnect policy share it, and
// speak to the observer through it.
class RunReport {
 public:
  RunReport(ExportObserver& observer, LocaleFormats locale) : observer_(observer), locale_(std::move(locale)) {}

  ExportObserver& Observer() const { return observer_; }
  const LocaleFormats& Locale() const { return locale_; }

  template <typename... Args>
  void Info(const char* format, const Args&... args) const {
    observer_.LogInfo(Format(locale_, format, args...));
  }
  // A message left out: counted among the warnings.
  template <typename... Args>
  void Warn(const char* format, const Args&... args) {
    ++Warnings;
    std::string text = Format(locale_, format, args...);
    observer_.LogWarning(text);
    if (WarningTexts.size() < kKeptWarnings) WarningTexts.push_back(std::move(text));
  }
  // A message that could not be fetched or read.
  void MessageFailed(std::int64_t index, const std::string& reason);
  // The connection ended under the run, for `reason`.
  void ConnectionLost(const std::string& reason);
  // Says that the run stopped with `not_exported` messages left, and why.
  void ReportStop(std::size_t not_exported);
  // Starts afresh for a new run.
  void Reset();

  ExportCounts Counts;
  int Warnings = 0;
  // The texts of the first warnings, for a report.
  static constexpr std::size_t kKeptWarnings = 200;
  std::vector<std::string> WarningTexts;
  ExportEnd End = ExportEnd::kFinished;
  // Why the connection was lost, when it was.
  std::string StopReason;

 private:
  ExportObserver& observer_;
  LocaleFormats locale_;
};

}  // namespace qf::exporter

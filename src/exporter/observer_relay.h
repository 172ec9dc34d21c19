#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "exporter/export_observer.h"

namespace qf::exporter {

// A report of a run on a worker thread, on its way to the owner's thread.
struct RelayedReport {
  enum class Kind { kInfo, kWarning, kBegin, kPosition, kEnd, kWorkerDone };
  Kind What = Kind::kInfo;
  int Worker = 0;
  std::string Text;  // a log line, or a pass's legend
  int Max = 0;
  int Position = 0;
};

// Carries what runs on worker threads report to the thread that owns the
// real observer (the window's or the terminal's, neither of which may be used
// from two threads at once), and the owner's stop request back to the runs.
class ObserverRelay {
 public:
  void Post(RelayedReport report);
  // Waits up to `wait` for reports, then takes all there are.
  std::vector<RelayedReport> Take(std::chrono::milliseconds wait);
  void RequestStop() { stop_ = true; }
  bool StopRequested() const { return stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<RelayedReport> reports_;
  std::atomic<bool> stop_{false};
};

// What a worker's runs report to: every report goes through the relay with
// the worker's number, and log lines begin with the folder's name.
class RelayedObserver final : public ExportObserver {
 public:
  RelayedObserver(ObserverRelay& relay, int worker) : relay_(relay), worker_(worker) {}
  void SetFolder(const std::string& folder) { prefix_ = "[" + folder + "] "; }

  void LogInfo(const std::string& text) override;
  void LogWarning(const std::string& text) override;
  void BeginProgress(const std::string& legend, int max, int position) override;
  void StepProgress(int position) override { Position(position); }
  void ShowProgress(int position) override { Position(position); }
  void EndProgress() override;
  bool StopRequested() override { return relay_.StopRequested(); }

 private:
  void Position(int position);
  void Post(RelayedReport::Kind what, std::string text = {}, int max = 0, int position = 0);

  ObserverRelay& relay_;
  int worker_;
  std::string prefix_;
  int shown_ = -1;
};

}  // namespace qf::exporter

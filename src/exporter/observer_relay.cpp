/*
 * Queues reports from worker threads under a mutex until the owner's thread takes them all in one
 * go, in the order they were posted.
 */
#include "exporter/observer_relay.h"

#include <utility>

namespace qf::exporter {

void ObserverRelay::Post(RelayedReport report) {
  {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
  }
  posted_.notify_one();
}

std::vector<RelayedReport> ObserverRelay::Take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The condition is checked before waiting, so reports already queued return at once; a timeout
  // gives an empty list.
  posted_.wait_for(lock, wait, [this] { return !reports_.empty(); });
  return std::exchange(reports_, {});
}

void RelayedObserver::Post(RelayedReport::Kind what, std::string text, int max, int position) {
  relay_.Post({.What = what, .Worker = worker_, .Text = std::move(text), .Max = max, .Position = position});
}

void RelayedObserver::LogInfo(const std::string& text) { Post(RelayedReport::Kind::kInfo, prefix_ + text); }

void RelayedObserver::LogWarning(const std::string& text) { Post(RelayedReport::Kind::kWarning, prefix_ + text); }

void RelayedObserver::BeginProgress(const std::string& legend, int max, int position) {
  shown_ = position;
  // The legend goes without the folder prefix, because ProgressTally compares it whole with
  // kExportPassLegend.
  Post(RelayedReport::Kind::kBegin, legend, max, position);
}

// A batch's end repeats the position its last message showed: sent once.
void RelayedObserver::Position(int position) {
  // After a begin at 0, positions 0, 1, 1, 2 send only 1 and 2.
  if (position == shown_) return;
  shown_ = position;
  Post(RelayedReport::Kind::kPosition, {}, 0, position);
}

void RelayedObserver::EndProgress() { Post(RelayedReport::Kind::kEnd); }

}  // namespace qf::exporter

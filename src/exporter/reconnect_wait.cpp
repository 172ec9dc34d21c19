/*
 * Paces the tries at connecting again, with a growing delay that is spent in short sleeps so that
 * the observer can still stop the run.
 */
#include "exporter/reconnect_wait.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace qf::exporter {

int ReconnectDelaySeconds(int attempt) {
  static constexpr int kDelays[] = {1, 5, 15};
  // Tries past the third keep the last delay: attempt 7 is clamped to 2 and waits 15 s.
  return kDelays[std::clamp(attempt, 0, 2)];
}

bool WaitBeforeReconnect(ExportObserver& observer, const LocaleFormats& locale, const std::string& reason,
                         int attempt, int tries, int position) {
  const int delay = ReconnectDelaySeconds(attempt);
  observer.LogWarning(Format(locale, "The connection was lost (%s); connecting again in %d s (try %d of %d).", reason,
                             delay, attempt + 1, tries));
  // The steady clock keeps the wait's length even when the system time is changed meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
  while (std::chrono::steady_clock::now() < until) {
    if (observer.StopRequested()) return false;
    if (position >= 0) observer.StepProgress(position);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Catches a stop asked for during the last sleep.
  return !observer.StopRequested();
}

}  // namespace qf::exporter

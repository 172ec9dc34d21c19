/*
 * Cuts a thread's long waits into slices so that a caller's step can run in between and end the
 * wait. Nested WaitSlices objects form a per-thread stack through `outer_`, with `current` as its
 * top; without one, waits stay whole.
 */
#include "platform/wait_slices.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/stop_request.h"

namespace qf::platform {
namespace {

thread_local WaitSlices* current = nullptr;

}  // namespace

WaitSlices::WaitSlices(std::function<bool()> between) : between_(std::move(between)), outer_(current) {
  current = this;
}

// Objects must therefore be destroyed in reverse order of creation, on the thread that made them.
WaitSlices::~WaitSlices() { current = outer_; }

int WaitSliceMs(int remaining_ms) {
  if (current == nullptr) return remaining_ms;
  // A negative remaining time also becomes one full slice, not an endless wait.
  return remaining_ms < 0 || remaining_ms > WaitSlices::kSliceMs ? WaitSlices::kSliceMs : remaining_ms;
}

bool StopBetweenSlices() {
  WaitSlices* slices = current;
  if (slices == nullptr) return false;
  // The step may itself wait on the network (a handler it runs): that wait
  // is not cut again into this step.
  current = nullptr;
  const bool stop = slices->between_();
  current = slices;
  return stop;
}

bool SleepUnlessStopped(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Checked before the time left, so a stop is noticed even when `milliseconds` is 0.
    if (StopRequested() || StopBetweenSlices()) return false;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(WaitSlices::kSliceMs)));
  }
}

}  // namespace qf::platform

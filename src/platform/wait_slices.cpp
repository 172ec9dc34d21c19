#include "platform/wait_slices.h"

#include <utility>

namespace qf::platform {
namespace {

thread_local WaitSlices* current = nullptr;

}  // namespace

WaitSlices::WaitSlices(std::function<bool()> between) : between_(std::move(between)), outer_(current) {
  current = this;
}

WaitSlices::~WaitSlices() { current = outer_; }

int WaitSliceMs(int remaining_ms) {
  if (current == nullptr) return remaining_ms;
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

}  // namespace qf::platform

/*
 * Turns a limit in milliseconds into a point on the steady clock, which changes to the system time
 * do not move, and back into the time left.
 */
#include "platform/deadline.h"

#include <algorithm>
#include <limits>

namespace qf::platform {

Deadline Deadline::After(int milliseconds) {
  Deadline d;
  if (milliseconds < 0) return d;
  d.never_ = false;
  d.at_ = Clock::now() + std::chrono::milliseconds(milliseconds);
  return d;
}

int Deadline::RemainingMs() const {
  if (never_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
  // A passed deadline must give 0, since -1 means no limit.
  return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

}  // namespace qf::platform

#pragma once

#include <chrono>

namespace qf::platform {

// A point in time by which a wait must end. Every wait of the transport takes
// one, so each limit is expressed the same way and checked in one place.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A deadline that never passes.
  static Deadline Never() { return Deadline(); }
  // A deadline `milliseconds` from now; a negative count never passes.
  static Deadline After(int milliseconds);

  // Milliseconds left, rounded up and never negative; -1 for Never().
  int RemainingMs() const;

 private:
  Deadline() = default;
  bool never_ = true;
  Clock::time_point at_{};
};

}  // namespace qf::platform

#pragma once

#include <functional>

namespace qf::platform {

// What a thread does while it waits on the network: a window handles its
// events there, so that it is painted and answers its Disconnect button.
// While a WaitSlices lives, every network wait of its thread (connecting,
// TLS, reading, writing) is cut into slices of at most kSliceMs, and
// `between` runs after each slice that brought nothing; when it returns
// true, the wait ends at once as a stop request ends it. Other threads'
// waits are not touched.
class WaitSlices {
 public:
  static constexpr int kSliceMs = 50;

  explicit WaitSlices(std::function<bool()> between);
  ~WaitSlices();
  WaitSlices(const WaitSlices&) = delete;
  WaitSlices& operator=(const WaitSlices&) = delete;

 private:
  std::function<bool()> between_;
  WaitSlices* outer_;

  friend int WaitSliceMs(int remaining_ms);
  friend bool StopBetweenSlices();
};

// How long the next poll of a wait with `remaining_ms` left may last (-1:
// no end): the whole rest, or one slice while a WaitSlices lives.
int WaitSliceMs(int remaining_ms);
// Runs the step between two slices; true when it asks the wait to end.
bool StopBetweenSlices();

// Waits `milliseconds` for something other than the network (a lock another
// process holds), in slices between which a stop request (a signal) and the
// thread's WaitSlices step are heard: false as soon as either asks to stop.
bool SleepUnlessStopped(int milliseconds);

}  // namespace qf::platform

#pragma once

#include <cstdint>
#include <functional>

namespace qf::imap {

enum class WorkMode { wmRead, wmWrite };

// The work bookkeeping of a component that reports progress: for each mode a
// nesting level, a maximum and a running count. Only the outermost begin and
// end fire events; reports outside any begun work are ignored. With a work
// target set, every call goes to the target instead.
class WorkReporter {
 public:
  std::function<void(WorkMode mode, std::int64_t count_max)> OnWorkBegin;
  std::function<void(WorkMode mode, std::int64_t count)> OnWork;
  std::function<void(WorkMode mode)> OnWorkEnd;
  WorkReporter* WorkTarget = nullptr;

  void BeginWork(WorkMode mode, std::int64_t count_max);
  void DoWork(WorkMode mode, std::int64_t count);
  void EndWork(WorkMode mode);

 private:
  struct State {
    int level = 0;
    std::int64_t max = 0;
    std::int64_t count = 0;
  };
  State state_[2];
};

}  // namespace qf::imap

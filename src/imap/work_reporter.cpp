/*
 * Counts progress separately for reads and writes, firing the handlers from the outermost level or
 * passing the call on to a target.
 */
#include "imap/work_reporter.h"

namespace qf::imap {

void WorkReporter::BeginWork(WorkMode mode, std::int64_t count_max) {
  if (WorkTarget != nullptr) return WorkTarget->BeginWork(mode, count_max);
  State& s = state_[static_cast<int>(mode)];
  if (++s.level != 1) return;
  s.max = count_max;
  s.count = 0;
  if (OnWorkBegin) OnWorkBegin(mode, count_max);
}

void WorkReporter::DoWork(WorkMode mode, std::int64_t count) {
  if (WorkTarget != nullptr) return WorkTarget->DoWork(mode, count);
  State& s = state_[static_cast<int>(mode)];
  if (s.level < 1) return;
  s.count += count;
  if (OnWork) OnWork(mode, s.count);
}

void WorkReporter::EndWork(WorkMode mode) {
  if (WorkTarget != nullptr) return WorkTarget->EndWork(mode);
  State& s = state_[static_cast<int>(mode)];
  // Fires before the level drops, so work reported by the handler still counts. An unmatched end
  // leaves the level at 0.
  if (s.level == 1 && OnWorkEnd) OnWorkEnd(mode);
  if (s.level > 0) --s.level;
}

}  // namespace qf::imap

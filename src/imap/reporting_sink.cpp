/*
 * Brackets the in-memory collection of an item with read work; the relay outlives both begin and
 * end.
 */
#include "imap/reporting_sink.h"

namespace qf::imap {

void ReportingSink::Begin(std::uint64_t size) {
  MemorySink::Begin(size);
  if (part_events_ != nullptr) relay_.emplace(work_, *part_events_);
  work_.BeginWork(WorkMode::wmRead, static_cast<std::int64_t>(size));
}

void ReportingSink::End() {
  work_.EndWork(WorkMode::wmRead);
  relay_.reset();
}

}  // namespace qf::imap

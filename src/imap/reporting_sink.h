#pragma once

#include <optional>
#include <string>

#include "imap/fetch_request.h"
#include "imap/imap_work_helper.h"

namespace qf::imap {

// Collects a data item in memory and reports its transfer as read work:
// through `work`'s own events, or, given `part_events`, through those (a
// whole message's transfer, for which an ImapWorkHelper lives).
class ReportingSink : public MemorySink {
 public:
  ReportingSink(WorkReporter& work, WorkReporter* part_events, std::string& out)
      : MemorySink(out), work_(work), part_events_(part_events) {}

  void Begin(std::uint64_t size) override;
  void End() override;

 private:
  WorkReporter& work_;
  WorkReporter* part_events_;
  std::optional<ImapWorkHelper> relay_;
};

}  // namespace qf::imap

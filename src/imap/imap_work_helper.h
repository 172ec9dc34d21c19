#pragma once

#include "imap/work_reporter.h"

namespace qf::imap {

// Sends the read progress of one whole-message transfer to the reporter of
// the part events: while it lives that reporter is the work's target;
// destroying it gives the work its previous target back.
class ImapWorkHelper {
 public:
  ImapWorkHelper(WorkReporter& work, WorkReporter& part_events);
  ~ImapWorkHelper();
  ImapWorkHelper(const ImapWorkHelper&) = delete;
  ImapWorkHelper& operator=(const ImapWorkHelper&) = delete;

 private:
  WorkReporter& work_;
  WorkReporter* previous_target_;
};

}  // namespace qf::imap

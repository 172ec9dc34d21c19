#pragma once

#include "imap/work_reporter.h"

namespace qf::imap {

class ImapClient;

// Relays the read progress of one whole-message transfer to the client's part
// events. While it lives it is the client's work target; destroying it gives
// the client its previous target back.
class ImapWorkHelper {
 public:
  explicit ImapWorkHelper(ImapClient& client);
  ~ImapWorkHelper();
  ImapWorkHelper(const ImapWorkHelper&) = delete;
  ImapWorkHelper& operator=(const ImapWorkHelper&) = delete;

 private:
  ImapClient& client_;
  WorkReporter* previous_target_;
  WorkReporter relay_;
};

}  // namespace qf::imap

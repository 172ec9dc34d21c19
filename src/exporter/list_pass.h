#pragma once

#include <cstdint>
#include <vector>

#include "exporter/date_filter.h"
#include "exporter/export_state.h"
#include "exporter/reconnect_policy.h"
#include "exporter/run_report.h"
#include "imap/imap_client.h"

namespace qf::exporter {

// The list pass of a run: asks every message's UID and size (and its Date
// field under a date filter), batch by batch, and keeps those worth
// exporting, with the UIDs the export pass asks for them by.
class ListPass {
 public:
  struct Settings {
    int MessagesPerListFetch = 200;
    std::int64_t MaxMessageSize = 0;  // 0: no limit
    bool OnlyNew = false;
  };
  ListPass(imap::ImapClient& imap, RunReport& report, ReconnectPolicy& reconnect, Settings settings, DateFilter filter)
      : imap_(imap), report_(report), reconnect_(reconnect), settings_(settings), filter_(filter) {}

  // The messages of the open folder worth exporting, less those `state`
  // (with only-new; may be null) holds as exported. After a lost connection
  // the list is read again from its start. An error is thrown; a stop ends
  // the pass with an empty list.
  std::vector<imap::MessageRef> Run(const ExportState* state);

 private:
  enum class Outcome { kListed, kStopped, kReconnected };
  Outcome ListAll(std::vector<imap::MessageRef>& list);
  // Lists messages first..last into `list`; after a lost connection it
  // connects again, and the list is to be read again.
  Outcome ListBatch(std::int64_t first, std::int64_t last, std::vector<imap::MessageRef>& list);
  void ListMessage(const imap::ListedMessage& message, std::vector<imap::MessageRef>& list);
  void Keep(const imap::ListedMessage& message, std::vector<imap::MessageRef>& list);
  // Sorts the list by UID and keeps one message of each, with a warning
  // when two messages (not one listed twice) share a UID; then by number.
  void DropRepeatedUids(std::vector<imap::MessageRef>& list);
  void ReportLeftOut();

  imap::ImapClient& imap_;
  RunReport& report_;
  ReconnectPolicy& reconnect_;
  Settings settings_;
  DateFilter filter_;
  const ExportState* state_ = nullptr;
  std::int64_t furthest_listed_ = 0;  // the last message a list batch reached
};

}  // namespace qf::exporter

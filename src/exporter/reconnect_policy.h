#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "exporter/run_report.h"
#include "imap/imap_client.h"

namespace qf::exporter {

// How a run goes on after a lost connection: it signs in again, as often as
// it may, opens its folder again and makes sure the UIDs still name the same
// messages (UIDVALIDITY). Tries are a budget: a link that breaks again and
// again before anything more is done ends the run, and a message whose
// transfer breaks the connection twice is left out.
class ReconnectPolicy {
 public:
  ReconnectPolicy(imap::ImapClient& imap, RunReport& report, std::function<void()> sign_in_again, int retries)
      : imap_(imap), report_(report), sign_in_again_(std::move(sign_in_again)), retries_(retries) {}

  // Starts afresh for a new run.
  void Reset();
  // Something was done since the connection was last lost.
  void Progress() { losses_since_progress_ = 0; }
  // After a lost connection: signs in again, opens the folder and checks
  // its UIDVALIDITY; true when the run can go on. `position` is the
  // progress to show while it waits; a stop request ends the waits.
  bool Reconnect(int position);
  // Counts a lost connection against the message in hand (the first of
  // `left`); the second time it is left out with a warning and taken out of
  // `left`: true then.
  bool GiveUpBreakingMessage(std::vector<imap::MessageRef>& left);

 private:
  bool TryReconnect(const imap::MailBox& folder);

  static constexpr int kBreaksPerMessage = 2;
  imap::ImapClient& imap_;
  RunReport& report_;
  std::function<void()> sign_in_again_;
  int retries_;
  // How often each message's transfer broke the connection, and how often
  // the connection was lost since something was last done.
  std::unordered_map<std::uint32_t, int> breaks_;
  int losses_since_progress_ = 0;
};

}  // namespace qf::exporter

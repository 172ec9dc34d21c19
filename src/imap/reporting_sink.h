#pragma once

#include <optional>
#include <string>

#include "imap/fetch_request.h"
#include "imap/imap_work_helper.h"

namespace qf::imap {

class ImapClient;

// Collects a data item in memory and reports its transfer as the client's
// read work: through the client's own work events, or, for a whole message,
// through its part events (an ImapWorkHelper lives for the transfer).
class ReportingSink : public MemorySink {
 public:
  enum class Events { kWork, kPart };
  ReportingSink(ImapClient& client, std::string& out, Events events)
      : MemorySink(out), client_(client), events_(events) {}

  void Begin(std::uint64_t size) override;
  void End() override;

 private:
  ImapClient& client_;
  Events events_;
  std::optional<ImapWorkHelper> relay_;
};

}  // namespace qf::imap

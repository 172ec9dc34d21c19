#include "imap/reporting_sink.h"

#include "imap/imap_client.h"

namespace qf::imap {

void ReportingSink::Begin(std::uint64_t size) {
  MemorySink::Begin(size);
  if (events_ == Events::kPart) relay_.emplace(client_);
  client_.Work().BeginWork(WorkMode::wmRead, static_cast<std::int64_t>(size));
}

void ReportingSink::End() {
  client_.Work().EndWork(WorkMode::wmRead);
  relay_.reset();
}

}  // namespace qf::imap

// ExportPass: fetched ahead over sessions of their own (see
// MessagePrefetch) and written here in its order, as over the run's own
// connection.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "exporter/export_pass.h"
#include "message_file/message_reader.h"

namespace qf::exporter {
namespace {

// An export pass this long is fetched ahead over sessions of their own, when
// the run has them; in batches of at most this many messages or bytes.
constexpr std::size_t kPrefetchMinimum = 100;
constexpr std::size_t kPrefetchBatchMessages = 32;
constexpr std::int64_t kPrefetchBatchBytes = 8 << 20;
// How long the writer waits for a batch before it lets the owner breathe.
constexpr std::chrono::milliseconds kPrefetchWait{50};

// The export list cut into batches for the sessions that fetch ahead.
std::vector<std::vector<imap::MessageRef>> PrefetchBatches(const std::vector<imap::MessageRef>& list) {
  std::vector<std::vector<imap::MessageRef>> batches;
  std::int64_t bytes = 0;
  for (const imap::MessageRef& m : list) {
    if (batches.empty() || batches.back().size() >= kPrefetchBatchMessages || bytes >= kPrefetchBatchBytes) {
      batches.emplace_back();
      bytes = 0;
    }
    batches.back().push_back(m);
    bytes += std::max<std::int64_t>(m.Size, 0);
  }
  return batches;
}

}  // namespace

bool ExportPass::UsePrefetch(const std::vector<imap::MessageRef>& list) const {
  // Sessions of their own are read-only: they cannot mark messages read.
  return sign_ins_.Another && settings_.PrefetchSessions > 0 && imap_.LeaveUnread &&
         list.size() >= kPrefetchMinimum;
}

void ExportPass::ExportPrefetched(const std::vector<imap::MessageRef>& list, std::size_t& done) {
  const imap::MailBox& folder = imap_.CurrentMailbox();
  report_.Info("Fetching the messages over %d more connections at once (read-only).", settings_.PrefetchSessions);
  MessagePrefetch prefetch({.SignIn = sign_ins_.Another,
                            .Count = settings_.PrefetchSessions,
                            .Folder = folder.Name,
                            .UIDValidity = folder.UIDValidity,
                            .MessageSizeLimit = imap_.MessageSizeLimit,
                            .FetchInternalDate = imap_.FetchInternalDate},
                           PrefetchBatches(list));
  for (std::size_t k = 0; k < prefetch.BatchCount(); ++k) {
    std::optional<MessagePrefetch::Batch> batch;
    while (!(batch = prefetch.Take(k, kPrefetchWait))) {
      report_.Observer().StepProgress(static_cast<int>(done));
      if (report_.Observer().StopRequested()) return report_.ReportStop(list.size() - done);
    }
    // A batch no session could fetch is fetched over the run's own connection.
    if (batch->Failed ? !ExportChunk(batch->Refs, done, list.size()) : !WritePrefetched(*batch, done)) {
      if (!batch->Failed) report_.ReportStop(list.size() - done);
      return;
    }
    report_.Observer().StepProgress(static_cast<int>(done));
  }
}

bool ExportPass::WritePrefetched(MessagePrefetch::Batch& batch, std::size_t& done) {
  for (MessagePrefetch::Fetched& fetched : batch.Messages) {
    if (report_.Observer().StopRequested()) {
      CommitWritten();
      return false;
    }
    WritePrefetchedMessage(fetched);
    ++done;
    report_.Observer().ShowProgress(static_cast<int>(done));
  }
  CommitWritten();
  return true;
}

void ExportPass::WritePrefetchedMessage(MessagePrefetch::Fetched& fetched) {
  if (!fetched.Error.empty()) return report_.MessageFailed(fetched.Ref.Index, fetched.Error);
  message::Message record;
  try {
    message_file::ReadMessageFromMemory(record, fetched.Text, false, settings_.ExactCopy);
  } catch (const std::exception& e) {
    return report_.MessageFailed(fetched.Ref.Index, e.what());
  }
  record.UID = std::to_string(fetched.Ref.UID);
  record.Flags = fetched.Flags;
  record.InternalDate = fetched.InternalDate;
  WriteFetched(fetched.Ref, record, fetched.Text);
  std::string().swap(fetched.Text);  // written: its memory goes now, not with the batch
}

}  // namespace qf::exporter

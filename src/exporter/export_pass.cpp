#include "exporter/export_pass.h"

#include <exception>
#include <unordered_set>

#include "exporter/run_progress.h"
#include "message_file/message_writer.h"

namespace qf::exporter {

int ExportPass::Run(const std::vector<imap::MessageRef>& list, Target target, const std::string& path) {
  target_ = target;
  adopted_ = 0;
  written_.clear();
  return WithProgress(report_.Observer(), kExportPassLegend, static_cast<int>(list.size()), [&] {
    const int before = report_.Counts.Exported;
    std::size_t done = 0;
    if (UsePrefetch(list)) {
      ExportPrefetched(list, done);
    } else {
      ExportByBatches(list, done);
    }
    const int exported = report_.Counts.Exported - before;
    if (adopted_ > 0) {
      report_.Info(adopted_ == 1
                       ? "%d message was in the directory from an earlier export: recorded, not written again."
                       : "%d messages were in the directory from an earlier export: recorded, not written again.",
                   adopted_);
    }
    report_.Info(exported == 1 ? "%d message has been exported to %s." : "%d messages have been exported to %s.",
                 exported, path);
    return exported;
  });
}

void ExportPass::ExportByBatches(const std::vector<imap::MessageRef>& list, std::size_t& done) {
  const std::size_t batch = static_cast<std::size_t>(std::max(1, settings_.MessagesPerFetch));
  for (std::size_t p = 0; p < list.size(); p += batch) {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(p);
    if (!ExportChunk({first, first + static_cast<std::ptrdiff_t>(std::min(batch, list.size() - p))}, done,
                     list.size())) {
      return;
    }
    report_.Observer().StepProgress(static_cast<int>(done));
  }
}

bool ExportPass::ExportChunk(std::vector<imap::MessageRef> chunk, std::size_t& done, std::size_t total) {
  while (!chunk.empty()) {
    std::vector<imap::MessageRef> left = report_.Observer().StopRequested() ? chunk : ExportBatch(chunk, done);
    if (left.size() < chunk.size()) reconnect_.Progress();
    done += chunk.size() - left.size();
    if (report_.End != ExportEnd::kConnectionLost) {
      if (left.empty()) break;
      report_.ReportStop(total - done);  // stopped
      return false;
    }
    // After a lost connection the batch goes on with what it did not write,
    // less a message that broke the connection once too often.
    if (left.empty()) {
      report_.Observer().LogWarning("The server closed the connection before it confirmed the messages it sent (" +
                                    report_.StopReason + "); each of them had arrived whole and was written.");
    } else if (reconnect_.GiveUpBreakingMessage(left)) {
      ++done;
    }
    if (done == total) {
      report_.End = ExportEnd::kFinished;  // nothing is left to fetch: the lost link costs no more
      break;
    }
    if (!reconnect_.Reconnect(static_cast<int>(done))) {
      report_.ReportStop(total - done);
      return false;
    }
    chunk = std::move(left);
  }
  return true;
}

std::vector<imap::MessageRef> ExportPass::ExportBatch(const std::vector<imap::MessageRef>& chunk,
                                                      std::size_t done_before) {
  std::unordered_set<std::uint32_t> handled;
  std::exception_ptr write_error;
  const auto left = [&] {
    std::vector<imap::MessageRef> rest;
    for (const imap::MessageRef& m : chunk) {
      if (handled.count(m.UID) == 0) rest.push_back(m);
    }
    return rest;
  };
  try {
    // Exact copies are written as received: their records need the header only.
    const imap::RecordDepth depth = settings_.ExactCopy ? imap::RecordDepth::kHeaderOnly : imap::RecordDepth::kWhole;
    imap_.FetchMessages(
        chunk, depth,
        [&](const imap::MessageRef& m, message::Message& record, std::string& text, const std::string& error) {
          // A stop asked for while the batch streams: nothing more is written,
          // whatever the server still sends for it.
          if (report_.Observer().StopRequested()) return;
          try {
            if (error.empty()) {
              WriteFetched(m, record, text);
            } else {
              report_.MessageFailed(m.Index, error);
            }
          } catch (...) {
            write_error = std::current_exception();
            throw;  // thrown again once the reply has been read
          }
          handled.insert(m.UID);
          report_.Observer().ShowProgress(static_cast<int>(done_before + handled.size()));
        });
  } catch (const std::exception& e) {
    if (write_error) throw;  // a name that cannot be built or a file that cannot be written ends the run
    CommitWritten();
    if (report_.Observer().StopRequested()) return left();  // the stop broke the fetch off
    if (!imap_.Connected()) {
      report_.ConnectionLost(e.what());
      return left();
    }
    for (const imap::MessageRef& m : left()) report_.MessageFailed(m.Index, e.what());
    return {};
  }
  // The names the batch gave are on the disk before the next batch.
  CommitWritten();
  return left();
}

bool ExportPass::AdoptExisting(const imap::MessageRef& m, message::Message& record, std::string_view received,
                               platform::MemoryStream& rendered) {
  // The message as it would be written: a file of another size is another message.
  if (!settings_.ExactCopy) message_file::WriteToStream(record, rendered, false, settings_.Form);
  const std::string_view bytes = settings_.ExactCopy ? received : std::string_view(rendered.Data());
  const bool found = record.MessageId().empty() ? target_.Existing->TakeBytes(bytes)
                                                : target_.Existing->TakeMessageId(record.MessageId(), bytes.size());
  if (!found) return false;
  ++report_.Counts.ExportedBefore;
  ++adopted_;
  RecordExported(m, record, false);
  return true;
}

// `text`: the message as the server sent it.
void ExportPass::WriteFetched(const imap::MessageRef& m, message::Message& record, std::string_view text) {
  platform::MemoryStream rendered;  // the file's bytes, when finding an earlier export needed them already
  if (target_.Existing != nullptr && AdoptExisting(m, record, text, rendered)) return;
  report_.Counts.Bytes += static_cast<std::int64_t>(text.size());
  const std::string name = settings_.Format == ArchiveFormat::kEml ? names_.BuildFileName(record, m.Index) : "";
  // With only-new the state hears where the message goes before it is there.
  AnnounceMessage announce;
  if (target_.State != nullptr) announce = [&](const std::string& token) { target_.State->Intend(m.UID, token); };
  if (settings_.ExactCopy) {
    target_.Store->Add(
        name, record, [&](platform::OutputStream& file) { file.Write(text); }, announce);
  } else if (rendered.Size() > 0) {
    target_.Store->Add(
        name, record, [&](platform::OutputStream& file) { file.Write(rendered.Data()); }, announce);
  } else {
    target_.Store->Add(
        name, record,
        [&](platform::OutputStream& file) { message_file::WriteToStream(record, file, false, settings_.Form); },
        announce);
  }
  ++report_.Counts.Exported;
  RecordExported(m, record, true);
}

void ExportPass::CommitWritten() {
  if (target_.Store == nullptr) return;
  target_.Store->Sync();
  if (target_.State == nullptr) return;
  for (const std::uint32_t uid : written_) target_.State->Record(uid);
  written_.clear();
  target_.State->Flush();
}

void ExportPass::RecordExported(const imap::MessageRef& m, const message::Message& record, bool written) {
  if (filter_.Active() && MessageDate(record) == 0) {
    // Not a message left out: this line is not counted among the warnings.
    report_.Observer().LogWarning(Format(report_.Locale(),
                                         "Message #%d has no date that can be read; the date filter cannot judge it, "
                                         "so it was exported.",
                                         m.Index));
  }
  if (target_.State == nullptr) return;
  if (written) {
    written_.push_back(m.UID);
  } else {
    target_.State->Record(m.UID);
  }
}

}  // namespace qf::exporter

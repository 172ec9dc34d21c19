#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/date_filter.h"
#include "exporter/existing_messages.h"
#include "exporter/export_settings.h"
#include "exporter/export_state.h"
#include "exporter/message_prefetch.h"
#include "exporter/message_store.h"
#include "exporter/output_file_names.h"
#include "exporter/reconnect_policy.h"
#include "exporter/run_report.h"
#include "exporter/session_sign_ins.h"
#include "imap/imap_client.h"
#include "platform/stream.h"

namespace qf::exporter {

// The legend of the export pass's progress (the list pass has its own).
inline constexpr const char* kExportPassLegend = "Exporting messages...";

// The export pass of a run: fetches each listed message whole, by UID, in
// batches over the run's own connection or fetched ahead over sessions of
// their own, and writes it into the archive's store. With only-new each
// message is recorded in the state once it is on the disk, and a message
// an earlier export left there is recorded instead of written again.
class ExportPass {
 public:
  ExportPass(imap::ImapClient& imap, RunReport& report, ReconnectPolicy& reconnect, const ExportSettings& settings,
             const SessionSignIns& sign_ins, FileNameBuilder& names)
      : imap_(imap),
        report_(report),
        reconnect_(reconnect),
        settings_(settings),
        sign_ins_(sign_ins),
        names_(names),
        filter_(settings.SkipPriorToDate) {}

  // Where the pass writes: the store, and with only-new the state and the
  // files an earlier export left (either may be null).
  struct Target {
    MessageStore* Store = nullptr;
    ExportState* State = nullptr;
    ExistingMessages* Existing = nullptr;
  };
  // Writes the listed messages into `target`, which `path` names in the log;
  // returns the number of files written.
  int Run(const std::vector<imap::MessageRef>& list, Target target, const std::string& path);
  // Makes what was written durable (file names, an mbox's appends), then
  // records its messages in the state: a message is never recorded before it
  // is in the archive, and its intent stands for it until then.
  void CommitWritten();

 private:
  // Batches over the run's own connection; `done` counts the messages handled.
  void ExportByBatches(const std::vector<imap::MessageRef>& list, std::size_t& done);
  // One batch, again after a lost connection; false when the run ends there
  // (the stop reported).
  bool ExportChunk(std::vector<imap::MessageRef> chunk, std::size_t& done, std::size_t total);
  // Fetches and writes one batch; returns the messages of it that were not
  // handled (written or failed): some when the run must stop or the
  // connection was lost.
  std::vector<imap::MessageRef> ExportBatch(const std::vector<imap::MessageRef>& chunk, std::size_t done_before);
  bool UsePrefetch(const std::vector<imap::MessageRef>& list) const;
  void ExportPrefetched(const std::vector<imap::MessageRef>& list, std::size_t& done);
  // Writes a batch fetched ahead, message by message; false on a stop.
  bool WritePrefetched(MessagePrefetch::Batch& batch, std::size_t& done);
  void WritePrefetchedMessage(MessagePrefetch::Fetched& fetched);
  // `text`: the message as the server sent it.
  void WriteFetched(const imap::MessageRef& message, message::Message& record, std::string_view text);
  // A message an earlier export left in the archive is recorded instead of
  // written again: true when it was. A message without a Message-ID is
  // compared as it would be written, into `rendered`.
  bool AdoptExisting(const imap::MessageRef& message, message::Message& record, std::string_view text,
                     platform::MemoryStream& rendered);
  // Warns of a message that the date filter could not judge; with only-new,
  // records it: at once when it was there already, with the batch when it
  // was written now.
  void RecordExported(const imap::MessageRef& message, const message::Message& record, bool written);

  imap::ImapClient& imap_;
  RunReport& report_;
  ReconnectPolicy& reconnect_;
  const ExportSettings& settings_;
  const SessionSignIns& sign_ins_;
  FileNameBuilder& names_;
  DateFilter filter_;
  Target target_;
  int adopted_ = 0;
  std::vector<std::uint32_t> written_;  // written since the last commit, to be recorded
};

}  // namespace qf::exporter

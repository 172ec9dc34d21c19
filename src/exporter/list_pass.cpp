#include "exporter/list_pass.h"

#include <algorithm>

#include "exporter/editable_date_time.h"
#include "exporter/output_file_names.h"
#include "exporter/run_progress.h"

namespace qf::exporter {

std::vector<imap::MessageRef> ListPass::Run(const ExportState* state) {
  state_ = state;
  furthest_listed_ = 0;
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  return WithProgress(report_.Observer(), "Retrieving message list...", count, [&] {
    if (filter_.Active()) {
      report_.Info("Ignoring all messages prior to %s.",
                   FormatEditableDateTime(report_.Locale(), filter_.SkipPriorTo()));
    }
    const auto stopped = [&] {
      report_.End = ExportEnd::kStopped;
      report_.Observer().LogWarning("Export stopped while the message list was read: no message was exported.");
      return std::vector<imap::MessageRef>();
    };
    // After a lost connection the list is read again whole: messages may
    // have gone meanwhile, and the numbers of those after them with them.
    const ExportCounts counts_before = report_.Counts;
    const int warnings_before = report_.Warnings;
    for (;;) {
      std::vector<imap::MessageRef> list;
      const Outcome outcome = ListAll(list);
      if (outcome == Outcome::kStopped) return stopped();
      if (outcome == Outcome::kListed) {
        DropRepeatedUids(list);
        ReportLeftOut();
        return list;
      }
      const int reconnects = report_.Counts.Reconnects;
      report_.Counts = counts_before;
      report_.Counts.Reconnects = reconnects;
      report_.Warnings = warnings_before;
      report_.Info("The message list is read again from its start, as the folder may have changed meanwhile.");
    }
  });
}

ListPass::Outcome ListPass::ListAll(std::vector<imap::MessageRef>& list) {
  const std::int32_t count = imap_.CurrentMailbox().MessageCount;
  const std::int64_t batch = std::max(1, settings_.MessagesPerListFetch);
  for (std::int64_t first = 1; first <= count; first += batch) {
    if (report_.Observer().StopRequested()) return Outcome::kStopped;
    const std::int64_t last = std::min<std::int64_t>(count, first + batch - 1);
    const Outcome outcome = ListBatch(first, last, list);
    if (outcome != Outcome::kListed) return outcome;
    report_.Observer().StepProgress(static_cast<int>(last));
  }
  return Outcome::kListed;
}

void ListPass::DropRepeatedUids(std::vector<imap::MessageRef>& list) {
  // Answers may come in any order, and a batch asked again after a lost
  // connection may list a message twice. Two messages under one UID are a
  // server's fault: one of them is exported, and the user is told.
  std::sort(list.begin(), list.end(), [](const imap::MessageRef& a, const imap::MessageRef& b) {
    return a.UID != b.UID ? a.UID < b.UID : a.Index < b.Index;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (kept > 0 && list[kept - 1].UID == list[i].UID) {
      if (list[kept - 1].Index != list[i].Index && (i + 1 == list.size() || list[i + 1].UID != list[i].UID)) {
        report_.Warn("The server listed UID %d twice; one message was exported.",
                     static_cast<std::int64_t>(list[i].UID));
      }
      continue;
    }
    list[kept++] = list[i];
  }
  list.resize(kept);
  std::sort(list.begin(), list.end(),
            [](const imap::MessageRef& a, const imap::MessageRef& b) { return a.Index < b.Index; });
}

ListPass::Outcome ListPass::ListBatch(std::int64_t first, std::int64_t last, std::vector<imap::MessageRef>& list) {
  try {
    // Names are built from the whole message in the export pass: the list
    // asks UID and size, and the Date field only for a date filter.
    imap_.FetchMessageList(
        first, last,
        [&](const imap::ListedMessage& m) {
          ListMessage(m, list);
          report_.Observer().ShowProgress(static_cast<int>(m.Index));
        },
        filter_.Active() ? imap::ListedHeader::kDate : imap::ListedHeader::kNone);
    // Reading the list again after a lost connection is no progress.
    if (last > furthest_listed_) {
      furthest_listed_ = last;
      reconnect_.Progress();
    }
    return Outcome::kListed;
  } catch (const std::exception& e) {
    if (report_.Observer().StopRequested()) return Outcome::kStopped;  // the stop broke the request off
    if (imap_.Connected()) throw;
    report_.ConnectionLost(e.what());
    if (!reconnect_.Reconnect(static_cast<int>(first - 1))) throw;
    return Outcome::kReconnected;
  }
}

void ListPass::ListMessage(const imap::ListedMessage& m, std::vector<imap::MessageRef>& list) {
  const std::int64_t index = m.Index;
  if (state_ && m.UID != 0 && state_->Contains(m.UID)) {
    ++report_.Counts.ExportedBefore;
    return;
  }
  if (settings_.MaxMessageSize > 0 && m.Size > settings_.MaxMessageSize) {
    ++report_.Counts.TooLarge;
    report_.Warn("Size of message #%d (%1.1fK) is larger than export max (%1.0fK).", index,
                 static_cast<double>(m.Size) / 1024, static_cast<double>(settings_.MaxMessageSize / 1024));
    return;
  }
  if (!m.Failure.empty() && !filter_.Active()) {
    // Only its UID and size were asked for.
    ++report_.Counts.Failed;
    report_.Warn("Could not list message #%d: %s.", index, WithoutFullStops(m.Failure));
    return;
  }
  if (!m.Failure.empty() || (filter_.Active() && m.Header->empty())) {
    ++report_.Counts.Failed;
    report_.Warn("Could not retrieve header of message #%d: %s.", index,
                 m.Failure.empty() ? std::string("the server sent no header") : WithoutFullStops(m.Failure));
    return;
  }
  if (!filter_.Active()) {
    Keep(m, list);
    return;
  }
  message::Message record;
  imap::ReadHeaderText(record, *m.Header);
  if (filter_.Passes(record)) {
    Keep(m, list);
  } else if (MessageDate(record) != 0) {
    ++report_.Counts.OlderThanFilter;
  } else if (settings_.OnlyNew) {
    Keep(m, list);  // exported once; then the export state leaves it out
  } else {
    ++report_.Counts.NoDate;
    report_.Warn("Message #%d has no date that can be read; the date filter leaves it out.", m.Index);
  }
}

void ListPass::Keep(const imap::ListedMessage& m, std::vector<imap::MessageRef>& list) {
  if (m.UID == 0) {
    // The export pass asks by UID, so that an answer can never be taken for another message.
    ++report_.Counts.Failed;
    report_.Warn("Could not retrieve message #%d: the server gave no UID for it.", m.Index);
    return;
  }
  list.push_back({m.Index, m.UID, m.Size});
}

void ListPass::ReportLeftOut() {
  if (report_.Counts.ExportedBefore > 0) {
    report_.Info(report_.Counts.ExportedBefore == 1 ? "%d message was exported here before and is left out."
                                                    : "%d messages were exported here before and are left out.",
                 report_.Counts.ExportedBefore);
  }
  if (report_.Counts.OlderThanFilter > 0) {
    report_.Info(report_.Counts.OlderThanFilter == 1 ? "%d message older than %s was not exported."
                                                     : "%d messages older than %s were not exported.",
                 report_.Counts.OlderThanFilter, FormatEditableDateTime(report_.Locale(), filter_.SkipPriorTo()));
  }
}

}  // namespace qf::exporter

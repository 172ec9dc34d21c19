#pragma once

// The handlers of the two batch fetches: each message is handed on as its
// answer arrives, so only one message's bytes are held at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imap/bookkeeping_handler.h"
#include "imap/message_batches.h"
#include "imap/reporting_sink.h"
#include "imap/work_reporter.h"
#include "message/message.h"

namespace qf::imap {

// The list pass: UID, size and header of messages first..last.
class MessageList : public BookkeepingHandler {
 public:
  MessageList(std::uint32_t first, std::uint32_t last, std::uint64_t size_limit, bool with_header,
              const ListedMessageCallback& each)
      : BookkeepingHandler(FetchBookkeeper(FetchBookkeeper::Key::kNumber, Numbers(first, last)),
                           FetchEntry::kUID | FetchEntry::kSize | (with_header ? FetchEntry::kData : 0), size_limit),
        each_(each),
        sink_(header_) {}

 protected:
  FetchSink* DataSink(FetchEntry&, std::uint64_t reserve) override {
    sink_.ReserveLimit = reserve;
    return &sink_;
  }
  void HandOn(FetchEntry& entry) override {
    if (!entry.Has(FetchEntry::kData)) header_.clear();
    each_(Listed(entry, true, {}));
    header_.clear();
  }
  void Failed(FetchEntry& entry, const std::string& reason) override {
    header_.clear();
    each_(Listed(entry, true, reason));
  }
  // A message answered with part of what was asked (its UID without its
  // size, its size without a header) is still listed: the caller tells what
  // is missing apart.
  void Unanswered(FetchEntry& entry, const std::string& reason) override {
    if ((entry.Items & (FetchEntry::kUID | FetchEntry::kSize | FetchEntry::kData)) != 0) {
      HandOn(entry);
    } else {
      header_.clear();
      each_(Listed(entry, false, reason));
    }
  }

 private:
  static std::vector<FetchEntry> Numbers(std::uint32_t first, std::uint32_t last) {
    std::vector<FetchEntry> entries(last - first + 1);
    for (std::uint32_t n = first; n <= last; ++n) entries[n - first].Number = n;
    return entries;
  }
  ListedMessage Listed(const FetchEntry& entry, bool answered, std::string failure) const {
    return {entry.Number,
            entry.Has(FetchEntry::kSize) ? std::int64_t{entry.Size} : -1,
            entry.Has(FetchEntry::kUID) ? entry.UID : 0,
            answered,
            std::move(failure),
            &header_};
  }

  const ListedMessageCallback& each_;
  std::string header_;
  MemorySink sink_;
};

// The export pass: messages fetched whole by UID and read into a record.
class WholeMessages : public BookkeepingHandler {
 public:
  WholeMessages(WorkReporter& work, WorkReporter& part_events, std::string& text,
                const std::vector<MessageRef>& messages, RecordDepth depth, std::uint64_t size_limit,
                const FetchedMessageCallback& each)
      : BookkeepingHandler(FetchBookkeeper(FetchBookkeeper::Key::kUID, Entries(messages)),
                           FetchEntry::kUID | FetchEntry::kFlags | FetchEntry::kData, size_limit),
        work_(work),
        part_events_(part_events),
        text_(text),
        depth_(depth),
        each_(each) {}

  // The UIDs asked for, ascending.
  std::vector<std::uint32_t> UIDs() {
    std::vector<std::uint32_t> uids;
    uids.reserve(Books().Entries().size());
    for (const FetchEntry& entry : Books().Entries()) uids.push_back(entry.UID);
    return uids;
  }

 protected:
  FetchSink* DataSink(FetchEntry&, std::uint64_t reserve) override {
    sink_.emplace(work_, &part_events_, text_);
    sink_->ReserveLimit = reserve;
    return &*sink_;
  }
  // Reads the message into the record and hands it on; a message that
  // cannot be read is handed on with the reader's error.
  void HandOn(FetchEntry& entry) override;
  void Failed(FetchEntry& entry, const std::string& reason) override {
    record_.Reset();
    text_.clear();
    each_(Ref(entry), record_, text_, reason);
  }

 private:
  static std::vector<FetchEntry> Entries(const std::vector<MessageRef>& messages) {
    std::vector<FetchEntry> entries(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
      entries[i].Number = static_cast<std::uint32_t>(messages[i].Index);
      entries[i].UID = messages[i].UID;
      if (messages[i].Size >= 0) {
        entries[i].Size = static_cast<std::uint32_t>(messages[i].Size);
        entries[i].Items = FetchEntry::kListedSize;
      }
    }
    return entries;
  }
  static MessageRef Ref(const FetchEntry& entry) {
    return {entry.Number, entry.UID, entry.Has(FetchEntry::kListedSize) ? std::int64_t{entry.Size} : -1};
  }

  WorkReporter& work_;
  WorkReporter& part_events_;
  std::string& text_;
  RecordDepth depth_;
  const FetchedMessageCallback& each_;
  std::optional<ReportingSink> sink_;
  message::Message record_;
};

}  // namespace qf::imap

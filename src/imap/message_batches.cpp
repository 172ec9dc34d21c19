// ImapClient: many messages in one FETCH. Each message is handed on as its
// answer arrives, so only one message's bytes are held at a time.
#include "imap/message_batches.h"

#include <algorithm>
#include <optional>

#include "imap/bookkeeping_handler.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/reporting_sink.h"
#include "message_file/message_reader.h"

namespace qf::imap {
namespace {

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
  // A message answered with its size but no header is still listed: the
  // caller tells the missing header apart.
  void Unanswered(FetchEntry& entry, const std::string& reason) override {
    if ((entry.Items & (FetchEntry::kSize | FetchEntry::kData)) != 0) {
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
  WholeMessages(ImapClient& client, std::string& text, const std::vector<MessageRef>& messages, bool headers_only,
                std::uint64_t size_limit, const FetchedMessageCallback& each)
      : BookkeepingHandler(FetchBookkeeper(FetchBookkeeper::Key::kUID, Entries(messages)),
                           FetchEntry::kUID | FetchEntry::kFlags | FetchEntry::kData, size_limit),
        client_(client),
        text_(text),
        headers_only_(headers_only),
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
    sink_.emplace(client_, text_, ReportingSink::Events::kPart);
    sink_->ReserveLimit = reserve;
    return &*sink_;
  }
  void HandOn(FetchEntry& entry) override {
    std::string error;
    record_.Reset();
    record_.NoDecode = false;
    try {
      message_file::ReadMessageFromMemory(record_, text_, false, headers_only_);
      record_.UID = std::to_string(entry.UID);
      record_.Flags = entry.Has(FetchEntry::kFlags) ? entry.Flags : 0;
      record_.InternalDate = entry.InternalDate;
    } catch (const std::exception& e) {
      error = e.what();  // this message only: the reply goes on
    }
    each_(Ref(entry), record_, error);
  }
  void Failed(FetchEntry& entry, const std::string& reason) override {
    record_.Reset();
    text_.clear();
    each_(Ref(entry), record_, reason);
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

  ImapClient& client_;
  std::string& text_;
  bool headers_only_;
  const FetchedMessageCallback& each_;
  std::optional<ReportingSink> sink_;
  message::Message record_;
};

}  // namespace

std::string NoMessageReason(const ImapReply& reply) {
  return reply.Code == "OK" ? "the server sent no message text" : reply.AnswerText();
}

std::string MessageSet(const std::vector<std::uint32_t>& numbers) {
  std::string set;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!set.empty()) set += ',';
    set += std::to_string(numbers[i]);
    if (j > i) set += ':' + std::to_string(numbers[j]);
    i = j + 1;
  }
  return set;
}

std::string ImapClient::FetchMessageList(std::int64_t first, std::int64_t last, const ListedMessageCallback& each,
                                         ListedHeader header) {
  CheckMessageNumber(first);
  CheckMessageNumber(last);
  CheckConnectionState({ConnectionState::Selected});
  if (last < first || last > std::int64_t{UINT32_MAX}) throw NumberInvalidError();
  MessageList list(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), MessageSizeLimit,
                   header != ListedHeader::kNone, each);
  FetchRequest request{first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last),
                       {"UID", "RFC822.SIZE"}};
  if (header == ListedHeader::kWhole) request.Items.emplace_back(LeaveUnread ? "BODY.PEEK[HEADER]" : "RFC822.HEADER");
  // The one field a date filter needs; PEEK, since BODY[...] would mark the message read.
  if (header == ListedHeader::kDate) request.Items.emplace_back("BODY.PEEK[HEADER.FIELDS (DATE)]");
  request.ClearStrayInput = true;
  const std::string code = Fetch(request, list);
  list.Finish(NoMessageReason(LastReply()));
  return code;
}

std::string ImapClient::FetchMessages(const std::vector<MessageRef>& messages, bool headers_only,
                                      const FetchedMessageCallback& each) {
  if (messages.empty()) return "OK";
  for (const MessageRef& m : messages) {
    if (m.UID == 0) throw NumberInvalidError();
  }
  CheckConnectionState({ConnectionState::Selected});
  WholeMessages batch(*this, literal_, messages, headers_only, MessageSizeLimit, each);
  FetchRequest request{MessageSet(batch.UIDs()), {"UID", "FLAGS", LeaveUnread ? "BODY.PEEK[]" : "RFC822"}};
  if (FetchInternalDate) request.Items.insert(request.Items.begin() + 2, "INTERNALDATE");
  request.ByUID = true;
  const std::string code = Fetch(request, batch);
  batch.Finish(NoMessageReason(LastReply()));
  return code;
}

}  // namespace qf::imap

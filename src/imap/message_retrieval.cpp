// ImapClient: fetching one message's size, header or whole text.
#include "imap/bookkeeping_handler.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/reporting_sink.h"
#include "message_file/message_reader.h"
#include "platform/convert.h"

namespace qf::imap {
namespace {

// What a FETCH reply says of one message: its first data item goes to the
// sink; UID, size and FLAGS are taken from every response for it (a later
// one wins, as servers report the flags that the fetch itself changed after
// the data). Responses for other messages (flag changes made elsewhere) are
// passed over.
class OneMessage : public BookkeepingHandler {
 public:
  OneMessage(std::int64_t n, MemorySink* sink)
      : BookkeepingHandler(FetchBookkeeper(FetchBookkeeper::Key::kNumber, {Entry(n)}), kWholeReply, 0), sink_(sink) {}

  // Finishes the books; throws the conversion error of a value that could not be read.
  void Finish() {
    BookkeepingHandler::Finish({});
    if (FirstUnreadable()) throw platform::ConvertError(*FirstUnreadable());
  }
  const FetchEntry& Message() { return Books().Entries().front(); }

 protected:
  FetchSink* DataSink(FetchEntry&, std::uint64_t reserve) override {
    if (sink_ != nullptr) sink_->ReserveLimit = reserve;
    return sink_;
  }
  void HandOn(FetchEntry&) override {}
  void Failed(FetchEntry&, const std::string&) override {}

 private:
  static FetchEntry Entry(std::int64_t n) {
    FetchEntry entry;
    entry.Number = static_cast<std::uint32_t>(n);
    return entry;
  }

  MemorySink* sink_;
};

// Message numbers beyond 32 bits name no message.
void CheckNumberRange(std::int64_t n) {
  if (n > std::int64_t{UINT32_MAX}) throw NumberInvalidError();
}

}  // namespace

void ReadHeaderText(message::Message& message, const std::string& header) {
  message.Reset();
  message.Headers.Lines = message_file::SplitTextLines(header);  // the closing blank line stays, empty
  message.InterpretHeaders();
}

std::int64_t ImapClient::FetchMessageSize(std::int64_t n) { return FetchSize(n, nullptr); }

std::int64_t ImapClient::FetchMessageSize(std::int64_t n, std::string& uid) { return FetchSize(n, &uid); }

std::int64_t ImapClient::FetchSize(std::int64_t n, std::string* uid) {
  ImapExchange::CheckMessageNumber(n);
  exchange_.CheckConnectionState({ConnectionState::Selected});
  CheckNumberRange(n);
  OneMessage one(n, nullptr);
  FetchRequest request{std::to_string(n), {"RFC822.SIZE"}};
  if (uid != nullptr) request.Items.insert(request.Items.begin(), "UID");
  request.Sending = FetchRequest::Start::kAsOtherCommands;
  const bool ok = exchange_.Fetch(request, one) == "OK";
  one.Finish();
  const FetchEntry& m = one.Message();
  if (uid != nullptr) *uid = m.Has(FetchEntry::kUID) ? std::to_string(m.UID) : std::string();
  if (!ok || !m.Has(FetchEntry::kSize)) return -1;
  return m.Size;
}

bool ImapClient::FetchMessageHeader(std::int64_t n, message::Message& message) {
  ImapExchange::CheckMessageNumber(n);
  exchange_.CheckConnectionState({ConnectionState::Selected});
  CheckNumberRange(n);
  std::string header;
  ReportingSink sink(work_, nullptr, header);
  OneMessage one(n, &sink);
  const bool ok = exchange_.Fetch({std::to_string(n), {LeaveUnread ? "BODY.PEEK[HEADER]" : "RFC822.HEADER"}}, one) == "OK";
  one.Finish();
  if (!one.Message().Has(FetchEntry::kData) || header.empty()) return false;
  ReadHeaderText(message, header);
  return ok;
}

bool ImapClient::FetchMessage(std::int64_t n, message::Message& message) {
  ImapExchange::CheckMessageNumber(n);
  exchange_.CheckConnectionState({ConnectionState::Selected});
  CheckNumberRange(n);
  ReportingSink sink(work_, &part_work_, literal_);
  OneMessage one(n, &sink);
  const bool ok = exchange_.Fetch({std::to_string(n), {"UID", "FLAGS", LeaveUnread ? "BODY.PEEK[]" : "RFC822"}}, one) == "OK";
  one.Finish();
  const FetchEntry& m = one.Message();
  if (!m.Has(FetchEntry::kData)) return false;
  message.Reset();
  message.NoDecode = false;
  // The raw lines go to the reader as they are: the same record as dot-stuffing
  // them and reading them back, without a second copy of the message. The
  // reply has been read to its end, so a reader's error leaves the connection usable.
  message_file::ReadMessageFromMemory(message, literal_, false, false);
  if (!ok) return false;
  message.UID = m.Has(FetchEntry::kUID) ? std::to_string(m.UID) : std::string();
  message.Flags = m.Flags;
  return true;
}

}  // namespace qf::imap

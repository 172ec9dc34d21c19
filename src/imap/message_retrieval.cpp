// ImapClient: fetching one message's size, header or whole text.
#include "imap/imap_client.h"
#include "imap/reporting_sink.h"
#include "message_file/message_reader.h"
#include "platform/convert.h"

namespace qf::imap {
namespace {

// What a FETCH reply says of one message: its first data item goes to the
// sink; UID and FLAGS are taken from every response for it (a later one wins,
// as servers report the flags that the fetch itself changed after the data).
// Responses for other messages (flag changes made elsewhere) are passed over.
class OneMessage : public FetchHandler {
 public:
  OneMessage(std::string number, FetchSink* sink) : number_(std::move(number)), sink_(sink) {}

  FetchSink* SinkFor(const FetchResponse& response, std::string_view) override {
    if (response.SequenceNumber != number_ || sink_given_) return nullptr;
    sink_given_ = true;
    return sink_;
  }
  void OnResponse(const FetchResponse& response) override {
    if (response.SequenceNumber != number_) return;
    if (data_ == FetchDataForm::kNone) data_ = response.Data;
    if (size_.empty()) size_ = response.Size;
    if (!response.UID.empty()) uid_ = response.UID;
    if (response.HasFlags) flags_ = response.Flags;
  }

  // True when the data item came as a literal or a string (not NIL, not missing).
  bool HasData() const { return data_ == FetchDataForm::kLiteral || data_ == FetchDataForm::kQuoted; }
  const std::string& Size() const { return size_; }
  const std::string& UID() const { return uid_; }
  message::MessageFlags Flags() const { return flags_; }

 private:
  std::string number_;
  FetchSink* sink_;
  bool sink_given_ = false;
  FetchDataForm data_ = FetchDataForm::kNone;
  std::string size_;
  std::string uid_;
  message::MessageFlags flags_ = 0;
};

}  // namespace

void ReadHeaderText(message::Message& message, const std::string& header) {
  message.Reset();
  message.Headers.Lines = message_file::SplitTextLines(header);  // the closing blank line stays, empty
  message.InterpretHeaders();
}

std::int64_t ImapClient::FetchMessageSize(std::int64_t n) { return FetchSize(n, nullptr); }

std::int64_t ImapClient::FetchMessageSize(std::int64_t n, std::string& uid) { return FetchSize(n, &uid); }

std::int64_t ImapClient::FetchSize(std::int64_t n, std::string* uid) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  OneMessage one(std::to_string(n), nullptr);
  FetchRequest request{std::to_string(n), {"RFC822.SIZE"}};
  if (uid != nullptr) request.Items.insert(request.Items.begin(), "UID");
  request.ClearStrayInput = true;
  const bool ok = Fetch(request, one) == "OK";
  if (uid != nullptr) *uid = one.UID();
  if (!ok || one.Size().empty()) return -1;
  return platform::StrToUInt32Digits(one.Size());
}

bool ImapClient::FetchMessageHeader(std::int64_t n, message::Message& message) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  std::string header;
  ReportingSink sink(*this, header, ReportingSink::Events::kWork);
  OneMessage one(std::to_string(n), &sink);
  const bool ok = Fetch({std::to_string(n), {LeaveUnread ? "BODY.PEEK[HEADER]" : "RFC822.HEADER"}}, one) == "OK";
  if (!one.HasData() || header.empty()) return false;
  ReadHeaderText(message, header);
  return ok;
}

bool ImapClient::FetchMessage(std::int64_t n, message::Message& message) {
  return FetchWholeMessage(n, message, false);
}

bool ImapClient::FetchMessageText(std::int64_t n, message::Message& message) {
  return FetchWholeMessage(n, message, true);
}

bool ImapClient::FetchWholeMessage(std::int64_t n, message::Message& message, bool headers_only) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  ReportingSink sink(*this, literal_, ReportingSink::Events::kPart);
  OneMessage one(std::to_string(n), &sink);
  const bool ok = Fetch({std::to_string(n), {"UID", "FLAGS", LeaveUnread ? "BODY.PEEK[]" : "RFC822"}}, one) == "OK";
  if (!one.HasData()) return false;
  message.Reset();
  message.NoDecode = false;
  // The raw lines go to the reader as they are: the same record as dot-stuffing
  // them and reading them back, without a second copy of the message. The
  // reply has been read to its end, so a reader's error leaves the connection usable.
  message_file::ReadMessageFromMemory(message, literal_, false, headers_only);
  if (!ok) return false;
  message.UID = one.UID();
  message.Flags = one.Flags();
  return true;
}

}  // namespace qf::imap

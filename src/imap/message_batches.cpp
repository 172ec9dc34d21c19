// ImapClient: many messages in one FETCH. Each message is handed on as its
// answer arrives, so only one message's bytes are held at a time.
#include "imap/message_batches.h"

#include <algorithm>
#include <exception>

#include "imap/imap_client.h"
#include "imap/reporting_sink.h"
#include "message_file/message_reader.h"
#include "platform/convert.h"

namespace qf::imap {
namespace {

// The message number of a response, or 0 when it is none.
std::int64_t NumberOf(const FetchResponse& response) {
  try {
    return platform::StrToInt64(response.SequenceNumber);
  } catch (const platform::ConvertError&) {
    return 0;
  }
}

bool HasData(const FetchResponse& response) {
  return response.Data == FetchDataForm::kLiteral || response.Data == FetchDataForm::kQuoted;
}

// What a batch asks for, message by message: which were answered, and an
// error of the caller's that must wait until the reply has been read to its
// end (an error thrown inside the reply would give the connection up).
class Batch {
 public:
  explicit Batch(std::vector<std::int64_t> indexes) : indexes_(std::move(indexes)), answered_(indexes_.size()) {}

  // The position of message `n` in the batch when it was asked for and is not
  // answered yet.
  std::optional<std::size_t> Open(std::int64_t n) const {
    const auto at = std::lower_bound(indexes_.begin(), indexes_.end(), n);
    if (at == indexes_.end() || *at != n) return std::nullopt;
    const auto position = static_cast<std::size_t>(at - indexes_.begin());
    if (answered_[position]) return std::nullopt;
    return position;
  }
  void Answer(std::size_t position) { answered_[position] = true; }
  // Runs the caller's code; its first error is kept and stops further calls.
  template <typename Call>
  void Deliver(Call&& call) {
    if (deferred_) return;
    try {
      call();
    } catch (...) {
      deferred_ = std::current_exception();
    }
  }
  // After the reply: the messages it left out, then the caller's error.
  template <typename Missing>
  void Finish(Missing&& missing) {
    for (std::size_t i = 0; i < indexes_.size() && !deferred_; ++i) {
      if (!answered_[i]) Deliver([&] { missing(indexes_[i]); });
    }
    if (deferred_) std::rethrow_exception(deferred_);
  }

 private:
  std::vector<std::int64_t> indexes_;
  std::vector<bool> answered_;
  std::exception_ptr deferred_;
};

class MessageList : public FetchHandler {
 public:
  MessageList(std::int64_t first, std::int64_t last, const ListedMessageCallback& each)
      : batch_(Numbers(first, last)), each_(each), sink_(header_) {}

  FetchSink* SinkFor(const FetchResponse& response, std::string_view) override {
    if (!batch_.Open(NumberOf(response))) return nullptr;
    header_.clear();
    return &sink_;
  }
  void OnResponse(const FetchResponse& response) override {
    const std::int64_t n = NumberOf(response);
    const std::optional<std::size_t> position = batch_.Open(n);
    // A response with neither size nor header is news of flags, not an answer.
    if (!position || (response.Size.empty() && !HasData(response))) return;
    batch_.Answer(*position);
    ListedMessage message{n, -1, response.UID, true, &header_};
    if (!HasData(response)) header_.clear();
    try {
      if (!response.Size.empty()) message.Size = platform::StrToUInt32Digits(response.Size);
    } catch (const platform::ConvertError&) {
    }
    batch_.Deliver([&] { each_(message); });
    header_.clear();
  }
  void Finish() {
    batch_.Finish([&](std::int64_t n) { each_(ListedMessage{n, -1, "", false, &header_}); });
  }

 private:
  static std::vector<std::int64_t> Numbers(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> numbers;
    for (std::int64_t n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  Batch batch_;
  const ListedMessageCallback& each_;
  std::string header_;
  MemorySink sink_;
};

class WholeMessages : public FetchHandler {
 public:
  WholeMessages(ImapClient& client, std::string& text, const std::vector<std::int64_t>& indexes, bool headers_only,
                const FetchedMessageCallback& each)
      : client_(client), text_(text), batch_(indexes), headers_only_(headers_only), each_(each) {}

  FetchSink* SinkFor(const FetchResponse& response, std::string_view) override {
    if (!batch_.Open(NumberOf(response))) return nullptr;
    sink_.emplace(client_, text_, ReportingSink::Events::kPart);
    return &*sink_;
  }
  void OnResponse(const FetchResponse& response) override {
    const std::int64_t n = NumberOf(response);
    const std::optional<std::size_t> position = batch_.Open(n);
    if (!position || !HasData(response)) return;  // news of flags, or a message not asked for
    batch_.Answer(*position);
    std::string error;
    record_.Reset();
    record_.NoDecode = false;
    try {
      message_file::ReadMessageFromMemory(record_, text_, false, headers_only_);
      record_.UID = response.UID;
      record_.Flags = response.HasFlags ? response.Flags : 0;
    } catch (const std::exception& e) {
      error = e.what();  // this message only: the reply goes on
    }
    batch_.Deliver([&] { each_(n, record_, error); });
  }
  void Finish(const std::string& missing_reason) {
    batch_.Finish([&](std::int64_t n) {
      record_.Reset();
      text_.clear();
      each_(n, record_, missing_reason);
    });
  }

 private:
  ImapClient& client_;
  std::string& text_;
  Batch batch_;
  bool headers_only_;
  const FetchedMessageCallback& each_;
  std::optional<ReportingSink> sink_;
  message::Message record_;
};

}  // namespace

std::string NoMessageReason(const ImapReply& reply) {
  return reply.Code == "OK" ? "the server sent no message text" : reply.AnswerText();
}

std::string MessageSet(const std::vector<std::int64_t>& indexes) {
  std::string set;
  for (std::size_t i = 0; i < indexes.size();) {
    std::size_t j = i;
    while (j + 1 < indexes.size() && indexes[j + 1] == indexes[j] + 1) ++j;
    if (!set.empty()) set += ',';
    set += std::to_string(indexes[i]);
    if (j > i) set += ':' + std::to_string(indexes[j]);
    i = j + 1;
  }
  return set;
}

std::string ImapClient::FetchMessageList(std::int64_t first, std::int64_t last, const ListedMessageCallback& each) {
  CheckMessageNumber(first);
  CheckMessageNumber(last);
  CheckConnectionState({ConnectionState::Selected});
  MessageList list(first, last, each);
  FetchRequest request{first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last),
                       {"UID", "RFC822.SIZE", LeaveUnread ? "BODY.PEEK[HEADER]" : "RFC822.HEADER"}};
  request.ClearStrayInput = true;
  const std::string code = Fetch(request, list);
  list.Finish();
  return code;
}

std::string ImapClient::FetchMessages(const std::vector<std::int64_t>& indexes, bool headers_only,
                                      const FetchedMessageCallback& each) {
  if (indexes.empty()) return "OK";
  for (const std::int64_t n : indexes) CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  WholeMessages messages(*this, literal_, indexes, headers_only, each);
  const std::string code =
      Fetch({MessageSet(indexes), {"UID", "FLAGS", LeaveUnread ? "BODY.PEEK[]" : "RFC822"}}, messages);
  messages.Finish(NoMessageReason(LastReply()));
  return code;
}

}  // namespace qf::imap

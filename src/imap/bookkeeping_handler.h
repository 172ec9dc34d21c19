#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imap/fetch_bookkeeper.h"
#include "imap/fetch_request.h"

namespace qf::imap {

// A FETCH handler that keeps the books. Each response is matched to the
// message it speaks of and its items are merged into that message's entry,
// however the server spreads them over responses. A message is handed on
// once every item asked for has come; when one stays away, as soon as another
// message's data begins (the buffer that holds its bytes is reused) or when
// the reply ends. Later news of a message handed on is passed over. A
// message fails at once when a value of its answer cannot be read, when its
// data is announced larger than it can be (the bytes are read and dropped,
// never held), or when another message's data comes in its place; one never
// answered fails at the end.
class BookkeepingHandler : public FetchHandler {
 public:
  FetchSink* SinkFor(const FetchResponse& response, std::string_view item) final;
  void OnResponse(const FetchResponse& response) final;
  // After the reply: hands on what is still waiting, gives every message not
  // answered to Unanswered with `reason`, then throws the caller's kept error.
  void Finish(const std::string& reason);
  // The first value that could not be read in an answer for a message asked for.
  const std::optional<std::string>& FirstUnreadable() const { return first_unreadable_; }

 protected:
  // Wanted items that no answer has: the messages wait for the reply's end.
  static constexpr std::uint8_t kWholeReply = 0x80;

  // `wanted`: the FetchEntry items that make a message whole. Message data
  // over `size_limit` bytes (0: none) fails its message.
  BookkeepingHandler(FetchBookkeeper books, std::uint8_t wanted, std::uint64_t size_limit);

  FetchBookkeeper& Books() { return books_; }
  // Where the data of `entry` goes (nullptr drops it); `reserve` is the most
  // memory worth reserving for it up front.
  virtual FetchSink* DataSink(FetchEntry& entry, std::uint64_t reserve) = 0;
  // The message has come, as whole as it will.
  virtual void HandOn(FetchEntry& entry) = 0;
  // The message failed: `reason` says why.
  virtual void Failed(FetchEntry& entry, const std::string& reason) = 0;
  // The reply ended without the message's data; `reason` says why, when the
  // answers themselves do not.
  virtual void Unanswered(FetchEntry& entry, const std::string& reason) { Failed(entry, reason); }

 private:
  void Settle(FetchEntry& entry);
  // The response that brought provisional data has ended: its UID ties the
  // data to the message, or the message fails.
  void CheckProvisional(const FetchResponse& response);
  void Fail(FetchEntry& entry, std::string reason);
  void FailUnreadable(FetchEntry& entry, const FetchResponse& response);
  // Why the data that `response` announces cannot be this message's (empty
  // when it can); `reserve` gets the most memory worth reserving for it.
  std::string SizeProblem(const FetchEntry& entry, const FetchResponse& response, std::uint64_t& reserve) const;

  FetchBookkeeper books_;
  std::uint8_t wanted_;
  std::uint64_t size_limit_;
  FetchEntry* pending_ = nullptr;  // the message whose data came last, not yet handed on
  // The message whose data came before the UID that must tie it to it.
  FetchEntry* provisional_ = nullptr;
  std::optional<std::string> first_unreadable_;
};

}  // namespace qf::imap

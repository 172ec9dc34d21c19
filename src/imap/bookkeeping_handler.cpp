#include "imap/bookkeeping_handler.h"

#include <algorithm>

namespace qf::imap {
namespace {

// Memory reserved up front for data of a message whose size nobody knows;
// beyond it the buffer grows as bytes arrive.
constexpr std::uint64_t kUnknownSizeReserve = std::uint64_t{1} << 20;

// How much larger than a message's size its data may be announced. Servers
// count the same bytes for both; a little room keeps a server that counts
// line ends its own way working.
std::uint64_t Slack(std::uint64_t size) { return (std::uint64_t{64} << 10) + size / 16; }

}  // namespace

BookkeepingHandler::BookkeepingHandler(FetchBookkeeper books, std::uint8_t wanted, std::uint64_t size_limit)
    : books_(std::move(books)), wanted_(wanted), size_limit_(size_limit) {}

FetchSink* BookkeepingHandler::SinkFor(const FetchResponse& response, std::string_view) {
  const FetchBookkeeper::Match match = books_.Find(response, true);
  if (match.Misdirected != nullptr) {
    Fail(*match.Misdirected, match.Reason);
    return nullptr;
  }
  FetchEntry* entry = match.Entry;
  if (entry == nullptr || entry->Has(FetchEntry::kData)) return nullptr;  // not asked for, or a second data item
  // The buffer of the message before is about to take this one's bytes.
  if (pending_ != nullptr && pending_ != entry) Settle(*pending_);
  if (response.UnreadableValue) {
    FailUnreadable(*entry, response);
    return nullptr;
  }
  std::uint64_t reserve = 0;
  std::string problem = SizeProblem(*entry, response, reserve);
  if (!problem.empty()) {
    Fail(*entry, std::move(problem));
    return nullptr;
  }
  FetchSink* sink = DataSink(*entry, std::min(response.DataSize, reserve));
  if (sink == nullptr) return nullptr;
  entry->Items |= FetchEntry::kData;
  pending_ = entry;
  if (match.Provisional) provisional_ = entry;
  return sink;
}

void BookkeepingHandler::CheckProvisional(const FetchResponse& response) {
  FetchEntry& held = *provisional_;
  provisional_ = nullptr;
  if (response.UID && !response.UnreadableValue && *response.UID == held.UID) return;
  Fail(held, FetchBookkeeper::MisdirectedReason(response, held));
}

void BookkeepingHandler::OnResponse(const FetchResponse& response) {
  if (provisional_ != nullptr) CheckProvisional(response);
  const FetchBookkeeper::Match match = books_.Find(response);
  if (match.Misdirected != nullptr) {
    Fail(*match.Misdirected, match.Reason);
    return;
  }
  FetchEntry* entry = match.Entry;
  if (entry == nullptr) return;
  if (response.UnreadableValue) {
    FailUnreadable(*entry, response);
    return;
  }
  entry->Merge(response);
  if (entry->Has(wanted_)) Settle(*entry);
}

void BookkeepingHandler::Finish(const std::string& reason) {
  if (pending_ != nullptr) Settle(*pending_);
  for (FetchEntry& entry : books_.Entries()) {
    if (!entry.Open()) continue;
    entry.Status = FetchEntry::State::kFailed;
    books_.Deliver([&] { Unanswered(entry, reason); });
  }
  books_.RethrowDeferred();
}

void BookkeepingHandler::Settle(FetchEntry& entry) {
  if (pending_ == &entry) pending_ = nullptr;
  entry.Status = FetchEntry::State::kHandedOn;
  books_.Deliver([&] { HandOn(entry); });
}

void BookkeepingHandler::FailUnreadable(FetchEntry& entry, const FetchResponse& response) {
  if (!first_unreadable_) first_unreadable_ = response.UnreadableValue;
  Fail(entry, response.Problem());
}

void BookkeepingHandler::Fail(FetchEntry& entry, std::string reason) {
  // The message waiting for the rest of its items goes first, while its
  // bytes are still where they came.
  if (pending_ != nullptr && pending_ != &entry) Settle(*pending_);
  pending_ = nullptr;
  books_.Fail(entry, std::move(reason));
  books_.Deliver([&] { Failed(entry, books_.Failure(entry)); });
}

std::string BookkeepingHandler::SizeProblem(const FetchEntry& entry, const FetchResponse& response,
                                            std::uint64_t& reserve) const {
  std::optional<std::uint64_t> size;
  if (response.Size) {
    size = *response.Size;
  } else if ((entry.Items & (FetchEntry::kSize | FetchEntry::kListedSize)) != 0) {
    size = entry.Size;
  }
  const auto announced = [&] {
    return "the server announced " + std::to_string(response.DataSize) + " bytes of message data";
  };
  reserve = size ? *size + Slack(*size) : kUnknownSizeReserve;
  if (size && response.DataSize > reserve) return announced() + " for a message of " + std::to_string(*size) + " bytes";
  if (size_limit_ != 0 && response.DataSize > size_limit_) {
    return announced() + ", more than the limit of " + std::to_string(size_limit_);
  }
  return {};
}

}  // namespace qf::imap

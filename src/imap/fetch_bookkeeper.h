#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "imap/fetch_response.h"
#include "message/message_flags.h"

namespace qf::imap {

// One message a FETCH asks for, and what its answers have said so far. Kept
// small: a folder's sizes take one entry a message.
struct FetchEntry {
  // Which items have come (kListedSize and kNumberSeen: what the caller knew
  // beforehand, and that an answer carrying the asked UID gave its number).
  enum Item : std::uint8_t { kUID = 1, kSize = 2, kFlags = 4, kData = 8, kListedSize = 16, kNumberSeen = 32 };
  enum class State : std::uint8_t { kOpen, kHandedOn, kFailed };

  std::uint32_t Number = 0;  // the sequence number asked for, or the one the message was listed under
  std::uint32_t UID = 0;     // the UID asked for, or the one answered; 0 for none
  std::uint32_t Size = 0;    // the listed size, then the answered one
  std::int64_t InternalDate = 0;  // seconds since 1970 UTC; 0 when not answered
  message::MessageFlags Flags = 0;
  std::uint8_t Items = 0;
  State Status = State::kOpen;

  bool Has(std::uint8_t items) const { return (Items & items) == items; }
  bool Open() const { return Status == State::kOpen; }
  // Takes the UID, size and flags that `response` carries; a later value wins.
  void Merge(const FetchResponse& response);
};

// The books of one FETCH: which messages were asked for (by sequence number,
// or by UID with the number each was listed under), which were answered,
// which failed and why; and the caller's first error, which must wait until
// the reply has been read to its end (an error thrown inside the reply would
// give the connection up).
class FetchBookkeeper {
 public:
  enum class Key { kNumber, kUID };

  // `entries` in any order; by kNumber each needs its Number, by kUID its UID
  // (and the Number it was listed under, or 0).
  FetchBookkeeper(Key key, std::vector<FetchEntry> entries);

  // What a response speaks of: the open entry it answers, or the one it
  // fails (an answer with message data under the number that an asked UID
  // was listed under, carrying another UID or none: it must never be taken
  // for that message), with the reason.
  struct Match {
    FetchEntry* Entry = nullptr;
    FetchEntry* Misdirected = nullptr;
    std::string Reason;
    // By kUID: message data that came under the number an asked UID was
    // listed under before any UID (items come in any order); the UID that
    // follows in the same response must tie it to Entry.
    bool Provisional = false;
  };
  // `uid_may_follow`: the response is not read to its end yet.
  Match Find(const FetchResponse& response, bool uid_may_follow = false);
  // Why message data in `response` cannot be `listed`'s: another UID, none,
  // or one that cannot be read.
  static std::string MisdirectedReason(const FetchResponse& response, const FetchEntry& listed);

  Key KeyKind() const { return key_; }
  std::vector<FetchEntry>& Entries() { return entries_; }
  void Fail(FetchEntry& entry, std::string reason);
  // Why a failed entry failed.
  const std::string& Failure(const FetchEntry& entry) const;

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
  bool Deferred() const { return static_cast<bool>(deferred_); }
  // Throws the caller's kept error, if any.
  void RethrowDeferred() const;

 private:
  FetchEntry* ByNumber(std::uint32_t number);
  FetchEntry* ByUID(std::uint32_t uid);
  Match FindByUID(const FetchResponse& response, bool uid_may_follow);

  Key key_;
  std::vector<FetchEntry> entries_;        // ordered by the key
  std::vector<std::uint32_t> by_number_;   // by kUID: positions of the entries ordered by Number
  std::map<std::size_t, std::string> failures_;  // position -> reason
  std::exception_ptr deferred_;
};

}  // namespace qf::imap

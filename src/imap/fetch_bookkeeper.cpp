/*
 * Ties FETCH answers to the entries they speak of and keeps the reason for each failed one. The
 * constructor puts the entries in key order and, by UID, adds an index ordered by Number, so that
 * both lookups are binary searches. Find changes no Status: the caller acts on its Match, with
 * Merge or Fail for instance. The index and the failure reasons refer to entries by position, so
 * entries must not be added, removed or reordered after construction.
 */
#include "imap/fetch_bookkeeper.h"

#include <algorithm>

namespace qf::imap {

void FetchEntry::Merge(const FetchResponse& response) {
  if (response.UID) {
    UID = *response.UID;
    Items |= kUID;
  }
  if (response.Size) {
    Size = *response.Size;
    Items |= kSize;
  }
  // No bit in Items records the date, so Has cannot tell whether one came.
  if (response.InternalDate) InternalDate = *response.InternalDate;
  if (response.Flags) {
    Flags = *response.Flags;
    Items |= kFlags;
  }
}

FetchBookkeeper::FetchBookkeeper(Key key, std::vector<FetchEntry> entries) : key_(key), entries_(std::move(entries)) {
  const auto by_key = [key](const FetchEntry& a, const FetchEntry& b) {
    return key == Key::kUID ? a.UID < b.UID : a.Number < b.Number;
  };
  if (!std::is_sorted(entries_.begin(), entries_.end(), by_key)) std::sort(entries_.begin(), entries_.end(), by_key);
  if (key_ != Key::kUID) return;
  by_number_.resize(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) by_number_[i] = static_cast<std::uint32_t>(i);
  // Entries with UIDs 5, 9, 12 listed under 3, 1, 2 give {1, 2, 0}. Equal Numbers stay in UID
  // order, so ByNumber finds the lowest UID among them.
  std::stable_sort(by_number_.begin(), by_number_.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return entries_[a].Number < entries_[b].Number; });
}

FetchEntry* FetchBookkeeper::ByNumber(std::uint32_t number) {
  if (key_ == Key::kNumber) {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), number,
                                     [](const FetchEntry& e, std::uint32_t n) { return e.Number < n; });
    return at != entries_.end() && at->Number == number ? &*at : nullptr;
  }
  const auto at = std::lower_bound(by_number_.begin(), by_number_.end(), number,
                                   [this](std::uint32_t p, std::uint32_t n) { return entries_[p].Number < n; });
  return at != by_number_.end() && entries_[*at].Number == number ? &entries_[*at] : nullptr;
}

// Needs entries_ in UID order, so it may be used by kUID alone.
FetchEntry* FetchBookkeeper::ByUID(std::uint32_t uid) {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), uid,
                                   [](const FetchEntry& e, std::uint32_t u) { return e.UID < u; });
  return at != entries_.end() && at->UID == uid ? &*at : nullptr;
}

FetchBookkeeper::Match FetchBookkeeper::Find(const FetchResponse& response, bool uid_may_follow) {
  if (key_ == Key::kUID) return FindByUID(response, uid_may_follow);
  FetchEntry* entry = ByNumber(response.SequenceNumber);
  return {entry != nullptr && entry->Open() ? entry : nullptr, nullptr, {}};
}

std::string FetchBookkeeper::MisdirectedReason(const FetchResponse& response, const FetchEntry& listed) {
  // An unreadable UID leaves UID empty too; testing this first reports the bad value instead of a
  // missing UID.
  if (response.UnreadableValue) return response.Problem();
  if (!response.UID) return "the server's answer carried no UID";
  return "the server sent the message with UID " + std::to_string(*response.UID) + " in place of UID " +
         std::to_string(listed.UID);
}

FetchBookkeeper::Match FetchBookkeeper::FindByUID(const FetchResponse& response, bool uid_may_follow) {
  if (response.UID) {
    if (FetchEntry* entry = ByUID(*response.UID)) {
      // A repeated answer for a closed entry stops here, so it cannot fail whichever entry is
      // listed under its number.
      if (!entry->Open()) return {};
      // With UID 50 listed under 7, "* 6 FETCH (UID 50)" still matches but leaves the bit unset,
      // so later items under 7 without a UID are not taken for it.
      if (entry->Number == response.SequenceNumber) entry->Items |= FetchEntry::kNumberSeen;
      return {entry, nullptr, {}};
    }
  }
  // No UID asked for: news of another message, unless it brings message data
  // under the number an asked message was listed under.
  FetchEntry* listed = ByNumber(response.SequenceNumber);
  if (listed == nullptr || !listed->Open()) return {};
  if (response.HasData()) {
    if (uid_may_follow && !response.UID && !response.UnreadableValue) return {listed, nullptr, {}, true};
    return {nullptr, listed, MisdirectedReason(response, *listed)};
  }
  // Items sent apart from the data, without a UID: they belong to the asked
  // message only once an answer has tied its UID to this number.
  if (!response.UID && listed->Has(FetchEntry::kNumberSeen)) return {listed, nullptr, {}};
  return {};
}

// `entry` must be an element of entries_, not a copy, since its address gives the position. A
// second call replaces the reason.
void FetchBookkeeper::Fail(FetchEntry& entry, std::string reason) {
  entry.Status = FetchEntry::State::kFailed;
  failures_[static_cast<std::size_t>(&entry - entries_.data())] = std::move(reason);
}

const std::string& FetchBookkeeper::Failure(const FetchEntry& entry) const {
  static const std::string kNone;
  const auto at = failures_.find(static_cast<std::size_t>(&entry - entries_.data()));
  return at == failures_.end() ? kNone : at->second;
}

void FetchBookkeeper::RethrowDeferred() const {
  if (deferred_) std::rethrow_exception(deferred_);
}

}  // namespace qf::imap

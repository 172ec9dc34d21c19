/*
 * Keeps UIDs as merged ranges and converts them to and from text. Every addition goes through
 * AddRange, which leaves the ranges disjoint and not adjacent. Contains relies on that to look at
 * one range only, and Text to write the shortest ascending list.
 */
#include "exporter/uid_set.h"

#include <vector>

#include "platform/convert.h"

namespace qf::exporter {

std::optional<std::uint32_t> ParseUid(std::string_view text) {
  if (!platform::IsPlainDigits(text)) return std::nullopt;
  try {
    const std::uint32_t uid = platform::StrToUInt32Digits(text);
    if (uid != 0) return uid;
  } catch (const platform::ConvertError&) {
  }
  return std::nullopt;
}

void UidSet::Add(std::uint32_t uid) { AddRange(uid, uid); }

void UidSet::AddRange(std::uint32_t first, std::uint32_t last) {
  // Swallow every range that overlaps or touches [first, last].
  auto at = ranges_.upper_bound(first);
  if (at != ranges_.begin()) {
    auto before = std::prev(at);
    // The first test also guards the second: a range ending at 4294967295 passes it, so the + 1
    // never wraps here.
    if (before->second >= first || before->second + 1 == first) {
      first = before->first;
      if (before->second > last) last = before->second;
      at = ranges_.erase(before);
    }
  }
  // Adding 6 to 1:5,7:9 has already made first 1; here 7 == 6 + 1 takes in 7:9, giving 1:9.
  while (at != ranges_.end() && (at->first <= last || at->first == last + 1)) {
    if (at->second > last) last = at->second;
    at = ranges_.erase(at);
  }
  ranges_.emplace(first, last);
}

bool UidSet::Contains(std::uint32_t uid) const {
  auto at = ranges_.upper_bound(uid);
  if (at == ranges_.begin()) return false;
  return std::prev(at)->second >= uid;
}

std::string UidSet::Text() const {
  std::string text;
  for (const auto& [first, last] : ranges_) {
    if (!text.empty()) text += ',';
    text += std::to_string(first);
    if (last != first) text += ':' + std::to_string(last);
  }
  return text;
}

bool UidSet::AddText(std::string_view text) {
  // Ranges are collected first, so a bad item late in the text leaves the set unchanged.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> read;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t colon = item.find(':');
    const auto first = ParseUid(item.substr(0, colon));
    const auto last = colon == std::string_view::npos ? first : ParseUid(item.substr(colon + 1));
    if (!first || !last || *last < *first) return false;
    read.emplace_back(*first, *last);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (text.empty()) return false;  // a trailing comma
  }
  for (const auto& [first, last] : read) AddRange(first, last);
  return true;
}

}  // namespace qf::exporter

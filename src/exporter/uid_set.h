#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qf::exporter {

// A set of message UIDs kept as ranges, so that a folder exported from 1 to
// 100000 takes one entry and one short text ("1:100000").
class UidSet {
 public:
  void Add(std::uint32_t uid);
  bool Contains(std::uint32_t uid) const;
  bool Empty() const { return ranges_.empty(); }
  // The set in IMAP's sequence-set form: "1:5,7,9:12"; empty text for none.
  std::string Text() const;
  // Adds the UIDs of such a text; false (adding nothing) when it is not one.
  bool AddText(std::string_view text);

 private:
  void AddRange(std::uint32_t first, std::uint32_t last);

  std::map<std::uint32_t, std::uint32_t> ranges_;  // first -> last, disjoint, not adjacent
};

// A UID as the server sends it: 1 to 4294967295 in plain digits.
std::optional<std::uint32_t> ParseUid(std::string_view text);

}  // namespace qf::exporter

#include "imap/reply_parsers.h"

#include <algorithm>

#include "imap/reply.h"
#include "imap/reply_tokens.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

using platform::EqualsNoCase;
using platform::Trim;
using Items = std::vector<std::string>;

bool IsCommandWord(std::string_view word) {
  return std::find(std::begin(kCommandWords), std::end(kCommandWords), word) != std::end(kCommandWords);
}

// Splits the first word off `rest` (up to its first space); false when no space follows it.
bool NextWord(std::string_view& rest, std::string_view& word) {
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  word = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first item equal to `name` (any case).
Items::iterator FindItem(Items& items, std::string_view name) {
  return std::find_if(items.begin(), items.end(), [name](const std::string& item) { return EqualsNoCase(item, name); });
}

enum class Named { kAbsent, kWithoutValue, kWithValue };

// The first item named `name` (any case) and the item after it, its value:
// the value goes to `value` and, with `remove`, both leave the list.
Named TakeNamedItem(Items& items, std::string_view name, std::string& value, bool remove) {
  const auto at = FindItem(items, name);
  if (at == items.end()) return Named::kAbsent;
  if (at + 1 == items.end()) return Named::kWithoutValue;
  value = *(at + 1);
  if (remove) items.erase(at, at + 2);
  return Named::kWithValue;
}

// A literal marker as the last item: its size goes to the record and it
// leaves the list.
void TakeLiteralSize(Items& items, ImapLineStruct& record) {
  if (items.empty()) return;
  const std::string& last = items.back();
  if (last.size() < 2 || last.front() != '{' || last.back() != '}') return;
  const std::string_view size = Trim(std::string_view(last).substr(1, last.size() - 2));
  record.LiteralSize = EqualsNoCase(size, "NIL") ? 0 : std::int64_t{platform::StrToUInt32Digits(size)};
  items.pop_back();
}

// Looks for the item names in the order given: the first that is the
// record's item name already, or that is among the items (then it and the
// item after it become the record's name and value). True when one was found.
bool FindNamedItem(Items& items, const std::vector<std::string>& item_names, ImapLineStruct& record) {
  for (const std::string& name : item_names) {
    if (EqualsNoCase(name, record.ItemName)) return true;
    const auto at = FindItem(items, name);
    if (at == items.end()) continue;
    record.ItemName = *at;
    if (at + 1 != items.end()) record.ItemValue = *(at + 1);
    return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> ParseParameters(std::string_view text) {
  text = Trim(text);
  Items items;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (IsBlank(c)) {  // blanks and tabs between items are no part of an atom
      ++pos;
    } else if (c == '"') {
      std::string value;
      const bool closed = ReadQuotedString(text, pos, value);
      items.push_back(std::move(value));
      if (!closed) break;
    } else if (c == '(') {
      std::string value;
      if (ReadParenthesised(text, pos, value)) {
        items.push_back(std::move(value));
        continue;
      }
      // Unfinished: the rest, without its opening parenthesis or a final one.
      std::string_view tail = text.substr(pos + 1);
      if (!tail.empty() && tail.back() == ')') tail.remove_suffix(1);
      items.emplace_back(tail);
      break;
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos])) ++pos;
      items.emplace_back(text.substr(start, pos - start));
    }
  }
  return items;
}

message::MessageFlags ParseFlags(std::string_view text) {
  message::MessageFlags flags = 0;
  for (;;) {
    const std::size_t space = text.find(' ');
    message::MessageFlag flag;
    if (message::FlagFromWord(text.substr(0, space), flag)) flags |= message::FlagBit(flag);
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return flags;
}

bool ParseFetchLine(std::string_view line, std::string_view response_name,
                    const std::vector<std::string>& item_names, ImapLineStruct& record) {
  record = ImapLineStruct();
  std::string_view rest = Trim(line);
  std::string_view word;
  if (!NextWord(rest, word)) return false;
  if (word == "*") {
    record.Untagged = true;
    if (!NextWord(rest, word)) return false;
  }
  if (platform::IsPlainDigits(word)) {
    record.SequenceNumber = word;
    if (!NextWord(rest, word)) return false;
  }
  if (!IsCommandWord(word)) return false;
  record.ResponseName = word;
  const bool name_matches = response_name.empty() || response_name == record.ResponseName;
  if (rest.empty() || rest.front() != '(') {
    record.ItemValue = rest;
    return name_matches;
  }
  rest.remove_prefix(1);
  record.Closed = !rest.empty() && rest.back() == ')';
  if (record.Closed) rest.remove_suffix(1);
  Items items = ParseParameters(rest);
  TakeLiteralSize(items, record);
  if (!record.Closed && !items.empty()) {
    record.ItemName = std::move(items.back());
    items.pop_back();
  }
  // A UID or FLAGS item counts as found even without a value after it.
  bool found = TakeNamedItem(items, "UID", record.UID, true) != Named::kAbsent && Contains(item_names, "UID");
  std::string flags;
  const Named flags_item = TakeNamedItem(items, "FLAGS", flags, true);
  if (flags_item == Named::kWithValue) record.Flags = ParseFlags(flags);
  found = found || (flags_item != Named::kAbsent && Contains(item_names, "FLAGS"));
  if (item_names.empty()) {
    if (record.Closed && items.size() >= 2) {
      record.ItemName = items[items.size() - 2];
      record.ItemValue = items.back();
    }
    return name_matches;
  }
  found = FindNamedItem(items, item_names, record) || found;
  return name_matches && found;
}

void ParseFetchTrailer(std::string_view line, ImapLineStruct& record) {
  std::string_view rest = Trim(line);
  if (!rest.empty() && rest.front() == ')') rest = Trim(rest.substr(1));
  if (!rest.empty() && rest.back() == ')') rest = Trim(rest.substr(0, rest.size() - 1));
  Items items = ParseParameters(rest);
  TakeNamedItem(items, "UID", record.UID, false);
  std::string flags;
  if (TakeNamedItem(items, "FLAGS", flags, false) == Named::kWithValue) record.Flags = ParseFlags(flags);
}

}  // namespace qf::imap

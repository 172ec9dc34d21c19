#include "imap/reply_parsers.h"

#include <algorithm>

#include "imap/fetch_response.h"
#include "imap/reply.h"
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

// Takes the value of the item named `name` (any case) out of the list; false
// when there is none.
bool TakeItem(std::vector<FetchItem>& items, std::string_view name, std::string& value) {
  const auto at =
      std::find_if(items.begin(), items.end(), [name](const FetchItem& item) { return EqualsNoCase(item.Name, name); });
  if (at == items.end()) return false;
  value = std::move(at->Value);
  items.erase(at);
  return true;
}

// The items of a FETCH response's list (after its opening parenthesis), read
// by the tokenizer the client reads replies with. A literal announced at the
// end gives LiteralSize ("{NIL}" gives 0) and ItemName; so does an item left
// without a value on an open line.
std::vector<FetchItem> ReadFetchItems(std::string_view list, ImapLineStruct& record) {
  std::vector<FetchItem> items;
  if (list.size() >= 5 && EqualsNoCase(list.substr(list.size() - 5), "{NIL}")) {
    record.LiteralSize = 0;
    list.remove_suffix(5);
  }
  std::size_t pos = 0;
  for (;;) {
    FetchItem item;
    const FetchStep step = NextFetchItem(list, pos, item);
    if (step == FetchStep::kItem) {
      items.push_back(std::move(item));
      continue;
    }
    if (step == FetchStep::kLiteral) {
      record.LiteralSize = item.LiteralSize;
      record.ItemName = std::move(item.Name);
    } else if (!record.Closed && !items.empty() && items.back().Kind == FetchValueKind::kMissing) {
      record.ItemName = std::move(items.back().Name);
      items.pop_back();
    }
    return items;
  }
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Splits the first word off `rest` (up to its first space); false when no space follows it.
bool NextWord(std::string_view& rest, std::string_view& word) {
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  word = rest.substr(0, space);
  rest.remove_prefix(space + 1);
  return true;
}

}  // namespace

std::vector<std::string> ParseParameters(std::string_view text) {
  text = Trim(text);
  Items items;
  enum class State { kBetween, kQuoted, kParenthesised, kAtom } state = State::kBetween;
  std::size_t start = 0;
  std::string quoted;  // the quoted string being read, its escapes resolved
  int depth = 0;
  bool in_quotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (state) {
      case State::kBetween:
        if (c == '"') {
          state = State::kQuoted;
          quoted.clear();
        } else if (c == '(') {
          state = State::kParenthesised;
          depth = 1;
          in_quotes = false;
          start = i + 1;
        } else if (c != ' ' && c != '\t') {  // blanks and tabs between items are no part of an atom
          state = State::kAtom;
          start = i;
        }
        break;
      case State::kQuoted:
        // RFC 3501 quoted strings escape '"' and '\' with a backslash.
        if (c == '\\' && i + 1 < text.size()) {
          quoted += text[++i];
        } else if (c == '"') {
          items.push_back(std::move(quoted));
          state = State::kBetween;
        } else {
          quoted += c;
        }
        break;
      case State::kParenthesised:
        if (in_quotes && c == '\\') {
          ++i;  // an escaped character never ends the quotes
        } else if (c == '"') {
          in_quotes = !in_quotes;
        } else if (!in_quotes && c == '(') {
          ++depth;
        } else if (!in_quotes && c == ')' && --depth == 0) {
          items.emplace_back(text.substr(start, i - start));
          state = State::kBetween;
        }
        break;
      case State::kAtom:
        if (c == ' ' || c == '\t') {
          items.emplace_back(text.substr(start, i - start));
          state = State::kBetween;
        }
        break;
    }
  }
  std::string_view tail = text.substr(std::min(start, text.size()));
  switch (state) {
    case State::kBetween:
      break;
    case State::kAtom:
      items.emplace_back(tail);
      break;
    case State::kQuoted:
      items.push_back(std::move(quoted));
      break;
    case State::kParenthesised:
      if (!tail.empty() && tail.back() == ')') tail.remove_suffix(1);
      items.emplace_back(tail);
      break;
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
  std::vector<FetchItem> items = ReadFetchItems(rest, record);
  bool found = false;
  if (TakeItem(items, "UID", record.UID)) found = Contains(item_names, "UID");
  std::string flags;
  if (TakeItem(items, "FLAGS", flags)) {
    record.Flags = ParseFlags(flags);
    found = found || Contains(item_names, "FLAGS");
  }
  if (item_names.empty()) {
    if (record.Closed && !items.empty()) {
      record.ItemName = items.back().Name;
      record.ItemValue = items.back().Value;
    }
    return name_matches;
  }
  for (const std::string& name : item_names) {
    if (EqualsNoCase(name, record.ItemName)) return name_matches;
    const auto at = std::find_if(items.begin(), items.end(),
                                 [&name](const FetchItem& item) { return EqualsNoCase(item.Name, name); });
    if (at != items.end()) {
      record.ItemName = at->Name;
      record.ItemValue = at->Value;
      return name_matches;
    }
  }
  return name_matches && found;
}

void ParseFetchTrailer(std::string_view line, ImapLineStruct& record) {
  std::string_view rest = Trim(line);
  if (!rest.empty() && rest.front() == ')') rest = Trim(rest.substr(1));
  std::size_t pos = 0;
  FetchItem item;
  while (NextFetchItem(rest, pos, item) == FetchStep::kItem) {
    if (EqualsNoCase(item.Name, "UID")) record.UID = item.Value;
    if (EqualsNoCase(item.Name, "FLAGS")) record.Flags = ParseFlags(item.Value);
  }
}

}  // namespace qf::imap

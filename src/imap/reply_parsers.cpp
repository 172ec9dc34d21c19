#include "imap/reply_parsers.h"

#include <algorithm>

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

// Finds `word` (any case) among the items; returns its index or npos.
std::size_t FindItem(const Items& items, std::string_view word) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (EqualsNoCase(items[i], word)) return i;
  }
  return std::string::npos;
}

// Takes the item after `word` out of the list, with the word itself; false
// when the word is missing or has nothing after it.
bool TakePair(Items& items, std::string_view word, std::string& value) {
  const std::size_t at = FindItem(items, word);
  if (at == std::string::npos || at + 1 >= items.size()) return false;
  value = std::move(items[at + 1]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(at), items.begin() + static_cast<std::ptrdiff_t>(at + 2));
  return true;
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
  if (!rest.empty() && rest.back() == ')') {
    rest.remove_suffix(1);
  } else {
    record.Closed = false;
  }
  Items items = ParseParameters(rest);
  if (!items.empty() && items.back().size() >= 2 && items.back().front() == '{' &&
      items.back().back() == '}') {
    const std::string_view size = std::string_view(items.back()).substr(1, items.back().size() - 2);
    record.LiteralSize = EqualsNoCase(size, "NIL") ? 0 : platform::StrToUInt32Digits(size);
    items.pop_back();
  }
  if (!record.Closed && !items.empty()) {
    record.ItemName = std::move(items.back());
    items.pop_back();
  }
  bool found = false;
  if (FindItem(items, "UID") != std::string::npos) {
    found = Contains(item_names, "UID");
    TakePair(items, "UID", record.UID);
  }
  if (FindItem(items, "FLAGS") != std::string::npos) {
    found = found || Contains(item_names, "FLAGS");
    std::string flags;
    if (TakePair(items, "FLAGS", flags)) record.Flags = ParseFlags(flags);
  }
  if (item_names.empty()) {
    if (record.Closed && items.size() >= 2) {
      record.ItemName = items[items.size() - 2];
      record.ItemValue = items.back();
    }
  } else {
    for (const std::string& name : item_names) {
      if (EqualsNoCase(name, record.ItemName)) {
        found = true;
        break;
      }
      const std::size_t at = FindItem(items, name);
      if (at != std::string::npos) {
        record.ItemName = items[at];
        if (at + 1 < items.size()) record.ItemValue = items[at + 1];
        found = true;
        break;
      }
    }
  }
  return name_matches && (item_names.empty() || found);
}

void ParseFetchTrailer(std::string_view line, ImapLineStruct& record) {
  std::string_view rest = Trim(line);
  if (!rest.empty() && rest.front() == ')') rest = Trim(rest.substr(1));
  if (!rest.empty() && rest.back() == ')') rest = Trim(rest.substr(0, rest.size() - 1));
  const Items items = ParseParameters(rest);
  const std::size_t uid = FindItem(items, "UID");
  if (uid != std::string::npos && uid + 1 < items.size()) record.UID = items[uid + 1];
  const std::size_t flags = FindItem(items, "FLAGS");
  if (flags != std::string::npos && flags + 1 < items.size()) record.Flags = ParseFlags(items[flags + 1]);
}

}  // namespace qf::imap

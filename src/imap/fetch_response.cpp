/*
 * Turns the text of a FETCH response into typed values, one item at a time. StartsFetchResponse
 * gives the position of the first item; NextFetchItem then moves that position on with each call,
 * and TakeFetchItem stores the items that are not message data. The bytes of a literal are not
 * read here, only its size. No state is held between calls except in the arguments, so reading can
 * go on with new text after a literal.
 */
#include "imap/fetch_response.h"

#include "imap/internal_date.h"
#include "imap/reply_parsers.h"
#include "imap/reply_tokens.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

using platform::EqualsNoCase;
using platform::StartsWithNoCase;

void SkipSpaces(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// An item name runs to a space or a closing parenthesis outside brackets, so
// that "BODY[HEADER.FIELDS (DATE FROM)]<0>" is one name.
std::string_view ReadName(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  int brackets = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '[') ++brackets;
    // Without the guard a stray ']' would make the count negative, and the name would run on past
    // its space.
    if (c == ']' && brackets > 0) --brackets;
    if (brackets == 0 && (c == ' ' || c == ')')) break;
  }
  return text.substr(start, pos - start);
}

// A literal announcement "{n}" (or "~{n}") that ends the line at `pos`.
std::optional<LiteralMarker> LiteralAt(std::string_view text, std::size_t pos) {
  std::optional<LiteralMarker> marker = TrailingLiteral(text);
  // In "UID 7 RFC822 {120}" the marker belongs to the later item, so at the 7 it is refused and 7
  // is read as an atom.
  if (!marker || marker->Start != pos) return std::nullopt;
  return marker;
}

// A number item's value into `value`; what cannot be read (and a zero UID)
// is kept as the response's first unreadable value.
void TakeNumber(const FetchItem& item, std::optional<std::uint32_t>& value, FetchResponse& response,
                bool nonzero) {
  std::optional<std::uint32_t> number;
  if (item.Kind == FetchValueKind::kAtom) number = platform::ReadUInt32Digits(item.Value);
  if (number && (*number != 0 || !nonzero)) {
    value = number;
  } else if (!response.UnreadableValue) {
    // The first bad value is kept and later ones are dropped. A name without a value stores an
    // empty string, which still counts as unreadable because the optional is set.
    response.UnreadableValue = item.Value;
  }
}

}  // namespace

FetchStep NextFetchItem(std::string_view text, std::size_t& pos, FetchItem& item) {
  SkipSpaces(text, pos);
  if (pos >= text.size()) return FetchStep::kUnfinished;
  if (text[pos] == ')') {
    ++pos;
    return FetchStep::kEnd;
  }
  item = FetchItem();
  item.Name = ReadName(text, pos);
  SkipSpaces(text, pos);
  // The parenthesis is left unread, so the next call returns kEnd.
  if (pos >= text.size() || text[pos] == ')') return FetchStep::kItem;  // a name without a value
  const char c = text[pos];
  if (c == '"') {
    item.Kind = FetchValueKind::kQuoted;
    // On kUnfinished `pos` has already passed the name, so the caller must go back to the item's
    // start before reading it again.
    return ReadQuotedString(text, pos, item.Value) ? FetchStep::kItem : FetchStep::kUnfinished;
  }
  if (c == '(') {
    item.Kind = FetchValueKind::kList;
    return ReadParenthesised(text, pos, item.Value) ? FetchStep::kItem : FetchStep::kUnfinished;
  }
  // Tested before the atom case, which would otherwise take "{120}" as a plain value.
  if (const std::optional<LiteralMarker> literal = LiteralAt(text, pos)) {
    item.Kind = FetchValueKind::kLiteral;
    item.LiteralSize = platform::StrToUInt32Digits(literal->Size);
    pos = text.size();
    return FetchStep::kLiteral;
  }
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] != ' ' && text[pos] != ')') ++pos;
  item.Value.assign(text.substr(start, pos - start));
  // A quoted "NIL" has returned above and stays a string.
  item.Kind = EqualsNoCase(item.Value, "NIL") ? FetchValueKind::kNil : FetchValueKind::kAtom;
  return FetchStep::kItem;
}

bool IsDataItem(std::string_view name) {
  // The bracket is part of the prefix, so "BODYSTRUCTURE" is not taken for message data.
  if (StartsWithNoCase(name, "BODY[") || StartsWithNoCase(name, "BINARY[")) return true;
  return EqualsNoCase(name, "RFC822") || EqualsNoCase(name, "RFC822.HEADER") || EqualsNoCase(name, "RFC822.TEXT");
}

bool StartsFetchResponse(std::string_view line, std::uint32_t& number, std::size_t& items_start) {
  if (line.size() < 2 || line.substr(0, 2) != "* ") return false;
  const std::size_t number_end = line.find(' ', 2);
  if (number_end == std::string_view::npos) return false;
  const std::optional<std::uint32_t> n = platform::ReadUInt32Digits(line.substr(2, number_end - 2));
  if (!n || !StartsWithNoCase(line.substr(number_end + 1), "FETCH (")) return false;
  number = *n;
  // Skips the space and the 7 characters of "FETCH (": in "* 7 FETCH (UID 5)" number_end is 3 and
  // the items start at 11. Both outputs are left untouched when the line does not match.
  items_start = number_end + 1 + 7;
  return true;
}

std::string FetchResponse::Problem() const {
  return UnreadableValue ? platform::ConvertError(*UnreadableValue).what() : std::string();
}

void TakeFetchItem(const FetchItem& item, FetchResponse& response) {
  if (EqualsNoCase(item.Name, "UID")) {
    TakeNumber(item, response.UID, response, true);
  } else if (EqualsNoCase(item.Name, "RFC822.SIZE")) {
    // Zero is a valid size, unlike a zero UID.
    TakeNumber(item, response.Size, response, false);
  } else if (EqualsNoCase(item.Name, "FLAGS") && item.Kind == FetchValueKind::kList) {
    // FLAGS that is not a list is passed over without being marked unreadable, and flags taken
    // earlier stay.
    response.Flags = ParseFlags(item.Value);
  } else if (EqualsNoCase(item.Name, "INTERNALDATE") && item.Kind == FetchValueKind::kQuoted) {
    response.InternalDate = ParseInternalDate(item.Value);  // one that cannot be read stays unknown
  }
}

}  // namespace qf::imap

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "message/message_flags.h"

namespace qf::imap {

// How a data item (the message text, its header, a body section) came in a
// FETCH response.
enum class FetchDataForm { kNone, kLiteral, kQuoted, kNil };

// What one untagged FETCH response said of one message. The bytes of a data
// item are not kept here: they go to the sink the caller gave for them.
struct FetchResponse {
  std::string SequenceNumber;
  std::string UID;  // empty when the response has none
  bool HasFlags = false;
  message::MessageFlags Flags = 0;
  std::string Size;  // RFC822.SIZE as sent; empty when none
  std::string DataItem;  // the data item's name as the server wrote it ("RFC822", "BODY[]")
  FetchDataForm Data = FetchDataForm::kNone;
};

enum class FetchValueKind { kAtom, kQuoted, kList, kNil, kLiteral, kMissing };

// One item of a FETCH response's list: its name and value.
struct FetchItem {
  std::string Name;
  FetchValueKind Kind = FetchValueKind::kMissing;
  std::string Value;  // an atom, a string without quotes and escapes, a list without its parentheses
  std::uint32_t LiteralSize = 0;
};

enum class FetchStep {
  kItem,        // an item with its value
  kLiteral,     // an item whose value is a literal that ends the line ("RFC822 {120}")
  kEnd,         // the closing parenthesis of the response
  kUnfinished,  // the line ends inside an item (a string or list that goes on after a literal)
};

// Reads the next item of a FETCH response's parenthesised list from `text`,
// starting at `pos` (just after the opening parenthesis, or after the last
// item); moves `pos` past what it took. A line that ends between items gives
// kUnfinished too. Throws platform::ConvertError for a literal size that is
// not plain decimal digits within 32 bits.
FetchStep NextFetchItem(std::string_view text, std::size_t& pos, FetchItem& item);

// True for the items whose value is message data: RFC822, RFC822.HEADER,
// RFC822.TEXT and body sections (BODY[...], BINARY[...]). RFC822.SIZE is not.
bool IsDataItem(std::string_view name);

// True when `line` begins an untagged FETCH response ("* 7 FETCH (...");
// gives its message number and the position just after the parenthesis.
bool StartsFetchResponse(std::string_view line, std::string& number, std::size_t& items_start);

// Takes a non-data item into `response`: UID, FLAGS and RFC822.SIZE; other
// items are passed over.
void TakeFetchItem(const FetchItem& item, FetchResponse& response);

}  // namespace qf::imap

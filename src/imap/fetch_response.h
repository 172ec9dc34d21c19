#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "message/message_flags.h"

namespace qf::imap {

// How a data item (the message text, its header, a body section) came in a
// FETCH response.
enum class FetchDataForm { kNone, kLiteral, kQuoted, kNil };

// What one untagged FETCH response said of one message, read once into typed
// values. The bytes of a data item are not kept here: they go to the sink the
// caller gave for them; DataSize says how many there were.
//
// One rule for values that cannot be read: a UID or RFC822.SIZE that is not
// a number within 32 bits (a UID of 0 neither) is kept in UnreadableValue and
// makes the response speak of its message without saying anything usable.
// Whoever handles the answer fails that message with Problem() (a batch goes
// on with the next one) or throws it as a platform::ConvertError once the
// reply has been read (an operation on one message). A literal size that is
// no number is different: the bytes after it cannot be told apart, so the
// connection ends.
struct FetchResponse {
  std::uint32_t SequenceNumber = 0;
  std::optional<std::uint32_t> UID;
  std::optional<std::uint32_t> Size;  // RFC822.SIZE
  std::optional<message::MessageFlags> Flags;
  std::optional<std::int64_t> InternalDate;  // seconds since 1970 UTC
  std::string DataItem;  // the data item's name as the server wrote it ("RFC822", "BODY[]")
  FetchDataForm Data = FetchDataForm::kNone;
  std::uint64_t DataSize = 0;  // the data item's length in bytes (a literal's as announced)
  std::optional<std::string> UnreadableValue;

  // True when a data item came as a literal or a string (not NIL, not missing).
  bool HasData() const { return Data == FetchDataForm::kLiteral || Data == FetchDataForm::kQuoted; }
  // "'x' is not a valid integer value" for an unreadable value; empty when none.
  std::string Problem() const;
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

// True when `line` begins an untagged FETCH response ("* 7 FETCH (..."), with
// a message number within 32 bits; gives that number and the position just
// after the parenthesis.
bool StartsFetchResponse(std::string_view line, std::uint32_t& number, std::size_t& items_start);

// Takes a non-data item into `response`: UID, FLAGS, RFC822.SIZE and
// INTERNALDATE; other items are passed over.
void TakeFetchItem(const FetchItem& item, FetchResponse& response);

}  // namespace qf::imap

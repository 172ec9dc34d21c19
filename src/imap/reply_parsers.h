#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message/message_flags.h"

namespace qf::imap {

// What ParseFetchLine found on one FETCH line.
struct ImapLineStruct {
  bool Untagged = false;
  std::string SequenceNumber;
  std::string ResponseName;
  std::string UID;
  message::MessageFlags Flags = 0;
  bool Closed = true;             // the parenthesised list ended on this line
  std::int64_t LiteralSize = -1;  // a trailing {n} (0 to 2^32-1); 0 for {NIL}; -1 for none
  std::string ItemName;
  std::string ItemValue;
};

// Splits a parameter list into items: atoms, quoted strings (without their
// quotes, backslash escapes resolved) and parenthesised groups (without their
// outer parentheses, nested ones kept as text). Unfinished items at the end are kept.
std::vector<std::string> ParseParameters(std::string_view text);

// The flags named by the words of `text` (split at single spaces, compared
// ignoring case); other words are ignored.
message::MessageFlags ParseFlags(std::string_view text);

// Parses "* n NAME (items...)" into `record`: the list's items are split by
// ParseParameters; a literal marker that ends them gives LiteralSize, the
// last item of a list still open names the literal's item, UID and FLAGS
// items with a value are taken out, and what is left gives ItemName and
// ItemValue (the first of `item_names` found, or, without names, the last two
// items of a closed list). True when the response name matches (an empty one
// accepts any) and, when item names are given, one of them was found. Throws
// platform::ConvertError for a literal size that is neither NIL nor plain
// decimal digits within 32 bits.
bool ParseFetchLine(std::string_view line, std::string_view response_name,
                    const std::vector<std::string>& item_names, ImapLineStruct& record);

// Takes UID and FLAGS from the line that follows a literal (") UID 5 FLAGS (\Seen))"):
// an item without a value after it changes nothing, nor does anything else.
void ParseFetchTrailer(std::string_view line, ImapLineStruct& record);

}  // namespace qf::imap

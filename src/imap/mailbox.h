#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message/message_flags.h"

namespace qf::imap {

// What the server reported about the selected mailbox.
struct MailBox {
  std::string Name;  // as given to OpenMailbox (UTF-8)
  std::int32_t MessageCount = 0;
  std::int32_t RecentCount = 0;
  std::int32_t FirstUnseen = 0;
  // 0 when the server named none, or none that is a number within 32 bits
  // (a valid one is never 0).
  std::uint32_t UIDValidity = 0;
  std::uint32_t UIDNext = 0;
  message::MessageFlags Flags = 0;
  message::MessageFlags PermanentFlags = 0;
  bool ReadOnly = true;

  void Reset() { *this = MailBox(); }
};

// Reads one data line of a SELECT reply into `mailbox` (EXISTS, RECENT, FLAGS
// and the response codes UIDVALIDITY, UIDNEXT, PERMANENTFLAGS, UNSEEN,
// READ-WRITE/READ-ONLY). Returns the text of an [ALERT], or empty text.
// Throws platform::ConvertError for a count that is not a number.
std::string ReadSelectionLine(std::string_view line, MailBox& mailbox);

}  // namespace qf::imap

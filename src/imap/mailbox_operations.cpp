// ImapClient: listing, selecting and sizing mailboxes.
#include <algorithm>
#include <vector>

#include "imap/command_arguments.h"
#include "imap/imap_client.h"
#include "imap/mutf7.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {

bool ImapClient::FetchMailboxNames(StringList& names) {
  CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  if (SendCommand(NewTag(), "LIST \"\" *", {"LIST"}) != "OK") return false;
  names.clear();
  for (const std::string& line : LastReply().Text) {
    const std::vector<std::string> items = ParseParameters(line);
    if (items.size() < 4 || !platform::EqualsNoCase(items[0], "LIST")) continue;
    const std::string_view separator = platform::Trim(items[items.size() - 2]);
    MailBoxSeparator = platform::EqualsNoCase(separator, "NIL") || separator.empty() ? '\0' : separator[0];
    // A quoted name is kept exactly: "Notes " and " Lead" are names of their own.
    names.push_back(DecodeMailboxName(items.back()));
  }
  return true;
}

bool ImapClient::OpenMailbox(const std::string& name) {
  CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  // Modified UTF-7 leaves no control character in the name; quoting escapes `"` and `\`.
  const std::string command = "SELECT " + QuoteString(EncodeMailboxName(name), "mailbox name");
  if (SendCommand(NewTag(), command, {"FLAGS", "OK", "EXISTS", "RECENT", "[READ-WRITE]", "[ALERT]"}) != "OK") {
    return false;
  }
  current_mailbox_.Reset();
  for (const std::string& line : LastReply().Text) {
    const std::string alert = ReadSelectionLine(line, current_mailbox_);
    if (!alert.empty() && OnAlert) OnAlert(*this, alert);
  }
  // Servers report the access mode in the tagged completion as often as in a data line.
  if (!LastReply().OtherLines.empty()) {
    const std::string& completion = LastReply().OtherLines.front();
    if (platform::StartsWithNoCase(completion, "[READ-WRITE]")) current_mailbox_.ReadOnly = false;
    if (platform::StartsWithNoCase(completion, "[READ-ONLY]")) current_mailbox_.ReadOnly = true;
  }
  current_mailbox_.Name = name;
  SetState(ConnectionState::Selected);
  return true;
}

std::int64_t ImapClient::FetchMailboxSize() {
  CheckConnectionState({ConnectionState::Selected});
  // Servers refuse FETCH 1:* on an empty folder; its size is known anyway.
  if (current_mailbox_.MessageCount <= 0) return 0;
  if (SendCommand(NewTag(), "FETCH 1:* (RFC822.SIZE)", {"FETCH"}) != "OK") return -1;
  // Lines without a size (a flags change that another session made) and
  // repeated answers are passed over; every message of the count must be answered.
  const auto count = static_cast<std::size_t>(std::max(current_mailbox_.MessageCount, 0));
  std::vector<bool> answered(count, false);
  std::size_t answered_count = 0;
  std::uint64_t total = 0;  // at most 2^31 sizes below 2^32: no overflow
  for (const std::string& line : LastReply().Text) {
    if (!ParseFetchLine(line, "FETCH", {"RFC822.SIZE"}, LineStruct) || LineStruct.SequenceNumber.empty()) continue;
    const std::uint32_t number = platform::StrToUInt32Digits(LineStruct.SequenceNumber);
    if (number == 0 || number > count || answered[number - 1]) continue;
    answered[number - 1] = true;
    ++answered_count;
    total += platform::StrToUInt32Digits(LineStruct.ItemValue);
  }
  if (answered_count < count) {
    throw platform::Error("The server sent the sizes of " + std::to_string(answered_count) + " of " +
                          std::to_string(count) + " messages");
  }
  return static_cast<std::int64_t>(total);
}

}  // namespace qf::imap

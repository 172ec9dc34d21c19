// ImapClient: listing, selecting and sizing mailboxes.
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
    names.push_back(DecodeMailboxName(platform::Trim(items.back())));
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
  current_mailbox_.Name = name;
  SetState(ConnectionState::Selected);
  return true;
}

std::int64_t ImapClient::FetchMailboxSize() {
  CheckConnectionState({ConnectionState::Selected});
  if (SendCommand(NewTag(), "FETCH 1:* (RFC822.SIZE)", {"FETCH"}) != "OK") return -1;
  const StringList& lines = LastReply().Text;
  std::int64_t total = 0;
  for (std::int32_t i = 0; i < current_mailbox_.MessageCount; ++i) {
    if (static_cast<std::size_t>(i) >= lines.size()) {
      throw platform::Error("The server sent the sizes of " + std::to_string(lines.size()) + " of " +
                            std::to_string(current_mailbox_.MessageCount) + " messages");
    }
    if (!ParseFetchLine(lines[static_cast<std::size_t>(i)], "FETCH", {"RFC822.SIZE"}, LineStruct)) return -1;
    total += platform::StrToInt64(LineStruct.ItemValue);
  }
  return total;
}

}  // namespace qf::imap

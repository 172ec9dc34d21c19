// ImapClient::AppendMessages: APPEND with its literals.
#include "imap/command_arguments.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/internal_date.h"
#include "imap/mutf7.h"
#include "platform/error.h"

namespace qf::imap {
namespace {

// " (\Seen \Flagged) "17-Jul-1996 09:44:25 +0000" {120+}": what goes before a
// message's literal. \Recent is the server's to set.
std::string ItemHead(const AppendItem& item, bool literal_plus) {
  std::string head = " (";
  bool first = true;
  for (int f = message::flAnswered; f <= message::flSeen; ++f) {
    if ((item.Flags & message::FlagBit(static_cast<message::MessageFlag>(f))) == 0) continue;
    if (!first) head += ' ';
    head += message::kFlagWords[f];
    first = false;
  }
  head += ')';
  if (item.InternalDate != 0) head += " \"" + FormatInternalDate(item.InternalDate) + "\"";
  return head + " {" + std::to_string(item.Text.size()) + (literal_plus ? "+}" : "}");
}

}  // namespace

std::string ImapClient::AppendMessages(const std::string& mailbox, const std::vector<AppendItem>& messages) {
  exchange_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  if (messages.empty()) return "OK";
  if (messages.size() > 1 && !CanAppendSeveral()) {
    throw platform::Error("The server takes one message per APPEND.");
  }
  // With LITERAL+ the whole command goes at once; otherwise each literal
  // waits for the server's continuation.
  const bool literal_plus = HasCapability("LITERAL+");
  const std::string tag = exchange_.NewTag();
  std::size_t next = 0;  // the message whose literal goes next
  // Sends literal `next` and what follows it: the next message's head, or the line end.
  const auto send_literal = [&] {
    exchange_.Write(messages[next].Text);
    ++next;
    exchange_.WriteLine(next < messages.size() ? ItemHead(messages[next], literal_plus) : std::string());
  };
  exchange_.StartCommand(
      tag, "APPEND " + QuoteString(EncodeMailboxName(mailbox), "mailbox name") + ItemHead(messages[0], literal_plus));
  if (literal_plus) {
    while (next < messages.size()) send_literal();
  }
  return exchange_.ReadConversation(tag, [&](std::string_view) {
    if (literal_plus || next >= messages.size()) return false;
    send_literal();
    return true;
  });
}

}  // namespace qf::imap

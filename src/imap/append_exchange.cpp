// ImapExchange::Append: APPEND with its literals.
#include "imap/exchange.h"
#include "imap/reply.h"
#include "imap/internal_date.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// " (\Seen \Flagged) "17-Jul-1996 09:44:25 +0000" {120+}": what goes before a
// message's literal. \Recent is the server's to set.
std::string ItemHead(const ImapExchange::AppendItem& item, bool literal_plus) {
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

std::string ImapExchange::Append(const std::string& tag, std::string_view mailbox,
                                 const std::vector<AppendItem>& items, bool literal_plus) {
  ClearStrayInput();
  std::size_t next = 0;  // the item whose literal goes next
  WriteCommandLine(tag, "APPEND " + std::string(mailbox) + ItemHead(items[0], literal_plus), false);
  return Guarded([&] {
    // Sends literal `next` and what follows it: the next item's head, or the line end.
    const auto send_literal = [&] {
      Handler().Write(items[next].Text);
      ++next;
      Handler().WriteLine(next < items.size() ? ItemHead(items[next], literal_plus) : std::string());
    };
    if (literal_plus) {
      while (next < items.size()) send_literal();
    }
    StringList lines;
    std::size_t total = 0;
    for (;;) {
      std::string raw = ReadRawLine();
      CheckForBye(raw, {});
      if (IsContinuationRequest(raw) && !literal_plus && next < items.size()) {
        CountReplyBytes(total, raw);
        send_literal();
        continue;
      }
      if (TakeReplyLine(std::move(raw), tag, lines, total)) break;
    }
    FinishReply(lines, {});
    return reply_.Code;
  });
}

}  // namespace qf::imap

// ImapClient: many messages in one FETCH, the list pass and the export pass.
#include "imap/batch_handlers.h"
#include "imap/errors.h"
#include "imap/imap_client.h"

namespace qf::imap {

// Checks the range before any command goes out, then lets a MessageList take the responses as
// exchange_.Fetch reads them. The returned code is the server's completion, so a refusal comes
// back as a code other than "OK".
std::string ImapClient::FetchMessageList(std::int64_t first, std::int64_t last, const ListedMessageCallback& each,
                                         ListedHeader header) {
  ImapExchange::CheckMessageNumber(first);
  ImapExchange::CheckMessageNumber(last);
  CheckConnectionState({ConnectionState::Selected});
  // Both numbers are at least 1 here, so this upper bound is what keeps the casts to 32 bits
  // lossless. A range of 5 to 3 throws.
  if (last < first || last > std::int64_t{UINT32_MAX}) throw NumberInvalidError();
  MessageList list(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), MessageSizeLimit,
                   header != ListedHeader::kNone, each);
  // A range of 4 to 4 is sent as "4", and 4 to 9 as "4:9".
  FetchRequest request{first == last ? std::to_string(first) : std::to_string(first) + ":" + std::to_string(last),
                       {"UID", "RFC822.SIZE"}};
  if (header == ListedHeader::kWhole) request.Items.emplace_back(LeaveUnread ? "BODY.PEEK[HEADER]" : "RFC822.HEADER");
  // The one field a date filter needs; PEEK, since BODY[...] would mark the message read.
  if (header == ListedHeader::kDate) request.Items.emplace_back("BODY.PEEK[HEADER.FIELDS (DATE)]");
  request.Sending = FetchRequest::Start::kAsOtherCommands;
  const std::string code = exchange_.Fetch(request, list);
  // Must follow Fetch, since the reason is drawn from the reply that Fetch leaves behind.
  list.Finish(NotListedReason(LastReply()));
  return code;
}

std::string ImapClient::FetchMessages(const std::vector<MessageRef>& messages, RecordDepth depth,
                                      const FetchedMessageCallback& each) {
  // Returns before the state check, so an empty batch succeeds even with no mailbox selected.
  if (messages.empty()) return "OK";
  for (const MessageRef& m : messages) {
    if (m.UID == 0) throw NumberInvalidError();
  }
  CheckConnectionState({ConnectionState::Selected});
  WholeMessages batch(work_, part_work_, literal_, messages, depth, MessageSizeLimit, each);
  // RFC822 makes the server set \Seen, while BODY.PEEK[] leaves the flag alone.
  FetchRequest request{MessageSet(batch.UIDs()), {"UID", "FLAGS", LeaveUnread ? "BODY.PEEK[]" : "RFC822"}};
  // Position 2 puts INTERNALDATE after UID and FLAGS and ahead of the body item.
  if (FetchInternalDate) request.Items.insert(request.Items.begin() + 2, "INTERNALDATE");
  request.ByUID = true;
  const std::string code = exchange_.Fetch(request, batch);
  batch.Finish(NoMessageReason(LastReply()));
  return code;
}

}  // namespace qf::imap

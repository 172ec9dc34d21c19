// ImapClient: listing, selecting and sizing mailboxes.
#include <algorithm>
#include <optional>
#include <vector>

#include "imap/bookkeeping_handler.h"
#include "imap/command_arguments.h"
#include "imap/imap_client.h"
#include "imap/mutf7.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// Totals the sizes of messages 1 to `count`, each counted once. Responses
// without a size (a flags change that another session made) and repeated
// answers are passed over.
class MessageSizes : public BookkeepingHandler {
 public:
  explicit MessageSizes(std::uint32_t count)
      : BookkeepingHandler(FetchBookkeeper(FetchBookkeeper::Key::kNumber, Numbers(count)), FetchEntry::kSize, 0),
        count_(count) {}

  // The total, after Finish; throws when a size could not be read or a
  // message went unanswered.
  std::int64_t Total() const {
    if (FirstUnreadable()) throw platform::ConvertError(*FirstUnreadable());
    if (answered_ < count_) {
      throw platform::Error("The server sent the sizes of " + std::to_string(answered_) + " of " +
                            std::to_string(count_) + " messages");
    }
    return static_cast<std::int64_t>(total_);
  }

 protected:
  FetchSink* DataSink(FetchEntry&, std::uint64_t) override { return nullptr; }
  void HandOn(FetchEntry& entry) override {
    ++answered_;
    total_ += entry.Size;
  }
  void Failed(FetchEntry&, const std::string&) override {}

 private:
  static std::vector<FetchEntry> Numbers(std::uint32_t count) {
    std::vector<FetchEntry> entries(count);
    for (std::uint32_t n = 1; n <= count; ++n) entries[n - 1].Number = n;
    return entries;
  }

  std::size_t count_ = 0;
  std::size_t answered_ = 0;
  std::uint64_t total_ = 0;  // at most 2^32 sizes below 2^32: no overflow
};

// True for a name the server lists only as the parent of others: it holds
// no messages and cannot be opened (\Noselect, or \NonExistent).
bool IsParentOnly(std::string_view attributes) {
  while (!attributes.empty()) {
    const std::size_t space = attributes.find(' ');
    const std::string_view word = attributes.substr(0, space);
    if (platform::EqualsNoCase(word, "\\Noselect") || platform::EqualsNoCase(word, "\\NonExistent")) return true;
    if (space == std::string_view::npos) break;
    attributes.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

bool ImapClient::FetchMailboxNames(StringList& names) {
  exchange_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  if (exchange_.SendCommand("LIST \"\" *", {"LIST"}) != "OK") return false;
  names.clear();
  for (const std::string& line : LastReply().Text) {
    const std::vector<std::string> items = ParseParameters(line);
    if (items.size() < 4 || !platform::EqualsNoCase(items[0], "LIST")) continue;
    const std::string_view separator = platform::Trim(items[items.size() - 2]);
    MailBoxSeparator = platform::EqualsNoCase(separator, "NIL") || separator.empty() ? '\0' : separator[0];
    if (IsParentOnly(items[1])) continue;
    // A quoted name is kept exactly: "Notes " and " Lead" are names of their own.
    names.push_back(DecodeMailboxName(items.back()));
  }
  return true;
}

bool ImapClient::OpenMailbox(const std::string& name, bool read_only) {
  exchange_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  // Modified UTF-7 leaves no control character in the name; quoting escapes `"` and `\`.
  const std::string command =
      (read_only ? "EXAMINE " : "SELECT ") + QuoteString(EncodeMailboxName(name), "mailbox name");
  if (exchange_.SendCommand(command, {"FLAGS", "OK", "EXISTS", "RECENT", "[READ-WRITE]", "[READ-ONLY]", "[ALERT]"}) != "OK") {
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
  exchange_.SetState(ConnectionState::Selected);
  return true;
}

bool ImapClient::CreateMailbox(const std::string& name) {
  exchange_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  return exchange_.SendCommand("CREATE " + QuoteString(EncodeMailboxName(name), "mailbox name"), {}) == "OK";
}

std::int64_t ImapClient::FetchMailboxSize() {
  exchange_.CheckConnectionState({ConnectionState::Selected});
  // Servers refuse FETCH 1:* on an empty folder; its size is known anyway.
  if (current_mailbox_.MessageCount <= 0) return 0;
  MessageSizes sizes(static_cast<std::uint32_t>(current_mailbox_.MessageCount));
  FetchRequest request{"1:*", {"RFC822.SIZE"}};
  request.Sending = FetchRequest::Start::kAsOtherCommands;
  if (exchange_.Fetch(request, sizes) != "OK") return -1;
  sizes.Finish({});
  return sizes.Total();
}

}  // namespace qf::imap

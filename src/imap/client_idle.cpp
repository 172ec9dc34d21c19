// ImapClient: waiting for news of the selected mailbox (IDLE), and asking a
// mailbox's counts without opening it (STATUS).
#include <chrono>

#include "imap/command_arguments.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/mutf7.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// How long one wait for input lasts before the stop and the deadline are looked at.
constexpr int kIdleSliceMs = 100;

// True for an untagged line that tells of a change of the selected mailbox.
bool IsMailboxNews(std::string_view line) {
  if (!line.starts_with("* ")) return false;
  const std::string_view word = KeyWord(line.substr(2));
  return word == "EXISTS" || word == "RECENT" || word == "EXPUNGE" || word == "FETCH";
}

}  // namespace

bool ImapClient::Idle(int max_wait_ms, const std::function<bool()>& stop) {
  exchange_.CheckConnectionState({ConnectionState::Selected});
  if (!HasCapability("IDLE")) throw platform::Error("The server " + Host + " does not offer IDLE.");
  const std::string tag = exchange_.NewTag();
  exchange_.StartCommand(tag, "IDLE");
  bool news = false;
  // News may come before the server's go-ahead.
  for (;;) {
    const std::string line = exchange_.ReadLine();
    if (IsContinuationRequest(line)) break;
    if (line.starts_with(tag + " ")) throw platform::Error("The server " + Host + " refused IDLE: " + line);
    news = news || IsMailboxNews(line);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms);
  while (!news && !(stop && stop()) && std::chrono::steady_clock::now() < deadline) {
    if (!exchange_.WaitForInput(kIdleSliceMs)) continue;
    const std::string line = exchange_.ReadLine();
    if (platform::StartsWithNoCase(line, "* BYE")) {
      throw DisconnectedProbablyIdledOutError(std::string(platform::Trim(std::string_view(line).substr(5))));
    }
    news = IsMailboxNews(line);
  }
  exchange_.WriteLine("DONE");
  if (exchange_.ReadReply(tag, {}, false) != "OK") {
    throw platform::Error("The server " + Host + " ended IDLE with " + LastReply().AnswerText() + ".");
  }
  return news;
}

bool ImapClient::FetchFolderStatus(const std::string& name, FolderStatus& status) {
  exchange_.CheckConnectionState({ConnectionState::Authenticated, ConnectionState::Selected});
  const std::string command =
      "STATUS " + QuoteString(EncodeMailboxName(name), "mailbox name") + " (MESSAGES UIDNEXT UIDVALIDITY)";
  if (exchange_.SendCommand(command, {"STATUS"}) != "OK" || LastReply().Text.empty()) return false;
  status = FolderStatus();
  // "STATUS name (MESSAGES 3 UIDNEXT 5 UIDVALIDITY 7)": the list is the last item.
  const std::vector<std::string> items = ParseParameters(LastReply().Text.back());
  if (items.empty()) return false;
  const std::vector<std::string> values = ParseParameters(items.back());
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const std::uint32_t value = platform::ReadUInt32Digits(values[i + 1]).value_or(0);
    if (platform::EqualsNoCase(values[i], "MESSAGES")) status.Messages = value;
    if (platform::EqualsNoCase(values[i], "UIDNEXT")) status.UIDNext = value;
    if (platform::EqualsNoCase(values[i], "UIDVALIDITY")) status.UIDValidity = value;
  }
  return true;
}

}  // namespace qf::imap

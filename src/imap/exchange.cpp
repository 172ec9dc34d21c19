#include "imap/exchange.h"

#include <algorithm>

#include "imap/errors.h"
#include "platform/socket_errors.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// True when the greeting line ends the greeting: its first or second word is a code.
bool EndsGreeting(std::string_view line) {
  const auto [first, rest] = SplitFirstWord(line);
  if (IsReplyCode(first)) return true;
  if (rest.empty()) return false;
  return IsReplyCode(SplitFirstWord(rest).first);
}

}  // namespace

ImapExchange::ImapExchange() = default;
ImapExchange::~ImapExchange() = default;

platform::SocketHandler& ImapExchange::Handler() const {
  if (io_handler_ == nullptr) throw platform::NotConnectedError();
  return *io_handler_;
}

bool ImapExchange::Connected() { return io_handler_ != nullptr && io_handler_->Connected(); }

void ImapExchange::CloseTransport() {
  if (io_handler_ == nullptr || !io_handler_->IsOpen()) return;
  io_handler_->Close();
  if (OnDisconnected) OnDisconnected();
}

std::string ImapExchange::NewTag() {
  ++tag_counter_;
  return CurrentTag();
}

std::string ImapExchange::CurrentTag() const { return "C" + std::to_string(tag_counter_); }

void ImapExchange::CheckConnectionState(std::initializer_list<ConnectionState> allowed) const {
  if (std::find(allowed.begin(), allowed.end(), state_) != allowed.end()) return;
  throw ConnectionStateError(
      "Unable to execute command, wrong connection state;Current connection state: " +
      ConnectionStateName(state_) + ".");
}

void ImapExchange::CheckMessageNumber(std::int64_t n) {
  if (n < 1) throw NumberInvalidError();
}

void ImapExchange::WriteLine(std::string_view text) { Handler().WriteLine(text); }

std::string ImapExchange::ReadLine() {
  for (;;) {
    std::string line = Handler().ReadLn();
    const std::string_view trimmed = platform::Trim(line);
    if (trimmed.empty()) continue;
    if (trimmed.size() != line.size()) {
      line = std::string(trimmed);
    }
    return line;
  }
}

void ImapExchange::ClearStrayInput() {
  while (Handler().CheckForDataOnSource(MilliSecsToWaitToClearBuffer)) ReadLine();
}

std::string ImapExchange::SendCommand(const std::string& tag, std::string_view command,
                                      const WordList& expected) {
  ClearStrayInput();
  std::string line;
  line.reserve(tag.size() + 1 + command.size());
  line.append(tag).append(" ").append(command);
  try {
    WriteLine(line);
  } catch (const platform::SocketError& e) {
    // A reset means the server is gone; other write failures surface when the
    // reply is read.
    if (e.IsConnectionReset()) {
      state_ = ConnectionState::DisconnectedByServer;
      throw;
    }
  }
  return ReadReply(tag, expected, false);
}

bool ImapExchange::TakeSingleLineHit(const std::string& line, const WordList& expected) {
  std::string_view data = line;
  if (data.substr(0, 2) == "* ") data.remove_prefix(2);
  if (!ContainsWord(expected, KeyWord(data))) return false;
  reply_.Reset();
  reply_.Text.emplace_back(data);
  reply_.Code = "OK";
  return true;
}

std::string ImapExchange::ReadReply(const std::string& tag, const WordList& expected,
                                    bool single_line) {
  StringList lines;
  for (;;) {
    lines.push_back(ReadLine());
    const std::string& line = lines.back();
    if (platform::StartsWithNoCase(line, "* BYE") && !ContainsWord(expected, "BYE")) {
      state_ = ConnectionState::DisconnectedByServer;
      throw DisconnectedProbablyIdledOutError();
    }
    if (single_line && TakeSingleLineHit(line, expected)) return reply_.Code;
    if (platform::StartsWithNoCase(line, tag) || IsReplyCode(SplitFirstWord(line).first)) break;
  }
  reply_.SetFormattedReply(lines);
  reply_.KeepExpected(expected);
  return reply_.Code;
}

std::string ImapExchange::ReadGreeting() {
  StringList lines;
  do {
    lines.push_back(ReadLine());
  } while (!EndsGreeting(lines.back()));
  reply_.SetFormattedReply(lines);
  return reply_.Code;
}

}  // namespace qf::imap

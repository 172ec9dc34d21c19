#include "imap/exchange.h"

#include <algorithm>

#include "imap/errors.h"
#include "imap/reply_tokens.h"
#include "platform/convert.h"
#include "platform/scope_guard.h"
#include "platform/secret.h"
#include "platform/socket_errors.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// Largest literal kept when it is joined into a reply line (a folder name, a
// header field in an unsolicited response). A larger one is read and dropped,
// and stands in the line as NIL.
constexpr std::size_t kMaxJoinedLiteral = 1 << 20;

// True when the greeting line ends the greeting: its first or second word is a code.
bool EndsGreeting(std::string_view line) {
  const auto [first, rest] = SplitFirstWord(line);
  if (IsReplyCode(first)) return true;
  if (rest.empty()) return false;
  return IsReplyCode(SplitFirstWord(rest).first);
}

// A literal announcement "{digits}" that ends the line.
std::optional<LiteralMarker> LiteralAnnounced(std::string_view line) {
  std::optional<LiteralMarker> marker = TrailingLiteral(line);
  if (!marker || !platform::IsPlainDigits(marker->Size)) return std::nullopt;
  return marker;
}

std::string_view TrimmedView(const std::string& line) { return platform::Trim(line); }

// True when a transport error means the server closed or reset the connection.
bool ServerWent(const platform::TransportError& error) {
  if (dynamic_cast<const platform::ConnectionClosedGracefullyError*>(&error) != nullptr) return true;
  const auto* socket_error = dynamic_cast<const platform::SocketError*>(&error);
  return socket_error != nullptr && socket_error->IsConnectionReset();
}

}  // namespace

ImapExchange::ImapExchange() = default;
ImapExchange::~ImapExchange() = default;

platform::SocketHandler& ImapExchange::Handler() const {
  if (io_handler_ == nullptr) throw platform::NotConnectedError();
  return *io_handler_;
}

bool ImapExchange::Connected() noexcept { return io_handler_ != nullptr && io_handler_->Connected(); }

void ImapExchange::CloseTransport() {
  reply_in_progress_ = false;
  if (io_handler_ == nullptr || !io_handler_->IsOpen()) return;
  io_handler_->Close();
  if (OnDisconnected) OnDisconnected();
}

void ImapExchange::GiveUpConnection(bool server_went) {
  if (server_went) {
    state_ = ConnectionState::DisconnectedByServer;
  } else if (state_ != ConnectionState::DisconnectedByServer) {
    state_ = ConnectionState::NonAuthenticated;
  }
  CloseTransport();
}

void ImapExchange::GiveUpAfter(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::TransportError& e) {
    GiveUpConnection(ServerWent(e));
  } catch (const DisconnectedProbablyIdledOutError&) {
    GiveUpConnection(true);
  } catch (const ReplyError&) {
    GiveUpConnection(false);
  } catch (const platform::ConvertError&) {
    GiveUpConnection(false);
  } catch (...) {
    if (reply_in_progress_) GiveUpConnection(false);
  }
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

void ImapExchange::WriteLine(std::string_view text) {
  Guarded([&] { Handler().WriteLine(text); });
}

void ImapExchange::Write(std::string_view bytes) {
  Guarded([&] { Handler().Write(bytes); });
}

void ImapExchange::WriteCommand(const std::string& tag, std::string_view command) {
  WriteCommandLine(tag, command, false);
}

void ImapExchange::WriteCommandLine(const std::string& tag, std::string_view command, bool tolerate_write_errors) {
  platform::Secret line;  // it may hold a password or a token
  line.Append(tag).Append(" ").Append(command);
  reply_in_progress_ = true;
  try {
    Handler().WriteLine(line.View());
  } catch (const platform::SocketError& e) {
    // Other write failures than a reset surface when the reply is read, which
    // may still hold what the server said before it went.
    if (tolerate_write_errors && !e.IsConnectionReset()) return;
    GiveUpConnection(ServerWent(e));
    throw;
  } catch (const platform::TransportError& e) {
    GiveUpConnection(ServerWent(e));
    throw;
  }
}

std::string ImapExchange::ReadRawLine() {
  for (;;) {
    std::string line = Guarded([&] { return Handler().ReadLn(); });
    const std::string_view trimmed = TrimmedView(line);
    if (trimmed.empty()) continue;
    if (trimmed.size() != line.size()) line = std::string(trimmed);
    return line;
  }
}

bool ImapExchange::JoinLiteral(std::string& line) {
  const std::optional<LiteralMarker> literal = LiteralAnnounced(line);
  if (!literal) return false;
  const std::uint32_t size = platform::StrToUInt32Digits(literal->Size);
  line.resize(literal->Start);
  if (size <= kMaxJoinedLiteral) {
    platform::AppendEscaped(line, ReadLiteral(size), true);
  } else {
    Guarded([&] { Handler().ReadPieces(size, [](std::string_view) {}); });
    line += "NIL";
  }
  // The rest of the response follows the literal on the same line, blank or not.
  line += Guarded([&] { return Handler().ReadLn(); });
  return true;
}

std::string ImapExchange::JoinLiterals(std::string line) {
  while (JoinLiteral(line)) {
  }
  const std::string_view trimmed = TrimmedView(line);
  if (trimmed.size() != line.size()) line = std::string(trimmed);
  return line;
}

std::string ImapExchange::ReadLine() {
  return Guarded([&] { return JoinLiterals(ReadRawLine()); });
}

std::string ImapExchange::ReadLiteral(std::size_t count) {
  return Guarded([&] { return Handler().ReadString(count); });
}

bool ImapExchange::WaitForInput(int timeout_ms) {
  return Guarded([&] {
    platform::SocketHandler& handler = Handler();
    return handler.HasBufferedData() || handler.CheckForDataOnSource(timeout_ms);
  });
}

void ImapExchange::ClearStrayInput() {
  Guarded([&] {
    platform::SocketHandler& handler = Handler();
    std::size_t total = 0;
    for (;;) {
      // Bytes already buffered count as arrived; otherwise wait the quiet period.
      if (!handler.HasBufferedData() && !handler.CheckForDataOnSource(Limits.MilliSecsToWaitToClearBuffer)) return;
      std::string line = handler.ReadLn();
      CountReplyBytes(total, line);  // a server that never stops must not hold the command back
      if (TrimmedView(line).empty()) continue;  // a blank line must not hold the command back
      HandleStrayLine(JoinLiterals(std::move(line)));
    }
  });
}

void ImapExchange::ReportAlert(std::string_view line) {
  const std::size_t alert = line.find("[ALERT]");
  if (alert != std::string_view::npos && OnStrayAlert) OnStrayAlert(std::string(platform::Trim(line.substr(alert + 7))));
}

void ImapExchange::HandleStrayLine(const std::string& line) {
  ReportAlert(line);
  if (platform::StartsWithNoCase(line, "* BYE")) ThrowBye(line);
}

void ImapExchange::ThrowBye(std::string_view line) {
  // The server is going away; what it said is the news the user needs.
  const std::string_view text = platform::Trim(line.substr(5));
  if (text.empty()) throw DisconnectedProbablyIdledOutError();
  throw DisconnectedProbablyIdledOutError(std::string(text));
}

void ImapExchange::CheckForBye(std::string_view raw, const WordList& expected) {
  // The server is going: the connection is given up, so the owner sees it end,
  // with the server's words and any alert in them.
  if (platform::StartsWithNoCase(raw, "* BYE") && !ContainsWord(expected, "BYE")) {
    HandleStrayLine(std::string(raw));
  }
}

std::string ImapExchange::SendCommand(const std::string& tag, std::string_view command,
                                      const WordList& expected) {
  StartCommand(tag, command);
  return ReadReply(tag, expected, false);
}

void ImapExchange::StartCommand(const std::string& tag, std::string_view command) {
  ClearStrayInput();
  WriteCommandLine(tag, command, true);
}

std::string ImapExchange::ReadConversation(const std::string& tag, const ContinuationAnswer& answer) {
  return Guarded([&] {
    StringList lines;
    std::size_t total = 0;
    for (;;) {
      std::string raw = ReadRawLine();
      CheckForBye(raw, {});
      if (IsContinuationRequest(raw) && answer(raw)) {
        CountReplyBytes(total, raw);
        continue;
      }
      if (TakeReplyLine(std::move(raw), tag, lines, total)) break;
    }
    FinishReply(lines, {});
    return reply_.Code;
  });
}

bool ImapExchange::TakeSingleLineHit(const std::string& line, const WordList& expected, std::string_view number) {
  std::string_view data = line;
  if (data.substr(0, 2) == "* ") data.remove_prefix(2);
  if (!ContainsWord(expected, KeyWord(data))) return false;
  if (!number.empty() && data.substr(0, data.find(' ')) != number) return false;
  reply_.Reset();
  reply_.Text.emplace_back(data);
  reply_.Code = "OK";
  return true;
}

void ImapExchange::CountReplyBytes(std::size_t& total, std::string_view line) {
  total += line.size() + 2;
  if (total > Limits.MaxReplyBytes) {
    throw ImapReplyError("The server's reply goes on beyond " + std::to_string(Limits.MaxReplyBytes >> 20) +
                         " MiB without an end; the connection is closed.");
  }
}

bool ImapExchange::TakeReplyLine(std::string raw, const std::string& tag, StringList& lines, std::size_t& total) {
  lines.push_back(JoinLiterals(std::move(raw)));
  const std::string& line = lines.back();
  CountReplyBytes(total, line);
  const std::string_view first = SplitFirstWord(line).first;
  if (first == "+") {
    // This client never sends literals, so nothing may ask for their bytes;
    // writing the next command into a literal would derail the session.
    throw ImapReplyError("Unexpected: continuation request for a command that sent no literal, offending line: " +
                         line);
  }
  return platform::StartsWithNoCase(line, tag) || IsReplyCode(first);
}

void ImapExchange::FinishReply(const StringList& lines, const WordList& expected) {
  reply_.SetFormattedReply(lines);
  reply_in_progress_ = false;
  reply_.KeepExpected(expected);
}

std::string ImapExchange::ReadReply(const std::string& tag, const WordList& expected, bool single_line,
                                    std::string_view number) {
  return Guarded([&] {
    StringList lines;
    std::size_t total = 0;
    for (;;) {
      std::string raw = ReadRawLine();
      CheckForBye(raw, expected);
      if (single_line && TakeSingleLineHit(raw, expected, number)) return reply_.Code;
      if (TakeReplyLine(std::move(raw), tag, lines, total)) break;
    }
    FinishReply(lines, expected);
    return reply_.Code;
  });
}

std::string ImapExchange::ReadGreeting() {
  return Guarded([&] {
    StringList lines;
    std::size_t total = 0;
    do {
      lines.push_back(ReadLine());
      CountReplyBytes(total, lines.back());
    } while (!EndsGreeting(lines.back()));
    reply_.SetFormattedReply(lines);
    return reply_.Code;
  });
}

}  // namespace qf::imap

#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imap/connection_state.h"
#include "imap/fetch_request.h"
#include "imap/reply.h"
#include "platform/socket_handler.h"
#include "platform/stream.h"

namespace qf::imap {

// How long the exchange waits and how much it takes in.
struct ExchangeLimits {
  // How long to wait for stray input before each command.
  std::int32_t MilliSecsToWaitToClearBuffer = 10;
  // The most bytes one reply (or the greeting) may hold, its joined literals
  // included; a server that sends more has its connection closed, so that
  // memory stays bounded. Message literals read by count are not counted.
  static constexpr std::size_t kMaxReplyBytes = std::size_t{64} << 20;
  std::size_t MaxReplyBytes = kMaxReplyBytes;
};

// Answers a continuation request ("+ ...") of the command in flight: writes
// what the command sends next and returns true, or returns false when it has
// nothing more to send (the request is then a protocol error).
using ContinuationAnswer = std::function<bool(std::string_view line)>;

// The tagged command and reply exchange over one transport: numbers commands,
// writes command lines, reads replies into the reply record and guards commands
// by the connection state. One command is in flight at a time; every call
// blocks until its reply has been read to the end. It knows no command but
// FETCH, whose responses it reads as they stream.
class ImapExchange {
 public:
  ImapExchange();
  ~ImapExchange();
  ImapExchange(const ImapExchange&) = delete;
  ImapExchange& operator=(const ImapExchange&) = delete;

  // Fired whenever the exchange closes an open transport.
  std::function<void()> OnDisconnected;
  // Fired with the text of an [ALERT] met outside the reply that a caller reads.
  std::function<void(const std::string& alert)> OnStrayAlert;
  ExchangeLimits Limits;

  platform::SocketHandler* IOHandler() const { return io_handler_; }
  void SetHandler(platform::SocketHandler* handler) { io_handler_ = handler; }
  // The transport; throws platform::NotConnectedError without one.
  platform::SocketHandler& Handler() const;
  // True while the transport is open and the peer has not closed it, or while
  // received bytes still wait unread; false without a handler. Never throws.
  bool Connected() noexcept;
  // True from writing a command until its tagged completion has been read.
  bool ReplyInProgress() const { return reply_in_progress_; }
  // Closes an open transport and fires OnDisconnected; does nothing otherwise.
  void CloseTransport();

  ConnectionState State() const { return state_; }
  void SetState(ConnectionState state) { state_ = state; }
  const ImapReply& LastReply() const { return reply_; }

  // Adds one to the tag counter and returns the tag for it ("C1", "C2", ...).
  std::string NewTag();
  // The tag of the command just sent.
  std::string CurrentTag() const;
  void ResetTagCounter() { tag_counter_ = 0; }
  // Throws ConnectionStateError unless the state is one of `allowed`.
  void CheckConnectionState(std::initializer_list<ConnectionState> allowed) const;
  // Throws NumberInvalidError unless n >= 1.
  static void CheckMessageNumber(std::int64_t n);

  // Writes the text and CR LF.
  void WriteLine(std::string_view text);
  // Writes bytes as they are (a literal of the command in flight).
  void Write(std::string_view bytes);
  // Writes "tag command"; from here until the completion the reply is in progress.
  void WriteCommand(const std::string& tag, std::string_view command);
  // The next reply line that is not blank, without surrounding spaces and
  // controls. Literals ({n} at the end of a line) are read by count and joined
  // into the line as quoted strings, so that no literal byte is taken for a line.
  std::string ReadLine();
  // Reads exactly `count` literal bytes.
  std::string ReadLiteral(std::size_t count);
  // True when a line's bytes wait to be read, waiting up to `timeout_ms` for them.
  bool WaitForInput(int timeout_ms);
  // Clears stray input, writes "tag command" and reads the whole reply; returns its code.
  std::string SendCommand(const std::string& tag, std::string_view command,
                          const WordList& expected);
  // The same with a new tag.
  std::string SendCommand(std::string_view command, const WordList& expected) {
    return SendCommand(NewTag(), command, expected);
  }
  // Clears stray input and writes "tag command", leaving its reply unread:
  // for a command that sends more (literals, a SASL message) before or while
  // its reply is read. A failed write other than a reset is left for the
  // reply to explain, which may still hold what the server said before it went.
  void StartCommand(const std::string& tag, std::string_view command);
  // Reads the reply to a command started so, handing each continuation
  // request to `answer`; returns the completion's code.
  std::string ReadConversation(const std::string& tag, const ContinuationAnswer& answer);
  // Reads one reply. In single-line mode the first line whose key word is
  // expected (and, when `number` is given, whose first word is that message
  // number) ends the read at once with Code "OK" and that line alone in Text;
  // its literal, if it announces one, is left for the caller to read.
  std::string ReadReply(const std::string& tag, const WordList& expected, bool single_line,
                        std::string_view number = {});
  // Reads the server's first reply; Text keeps every greeting line.
  std::string ReadGreeting();

  // Sends one FETCH command and reads its whole reply: every FETCH response is
  // parsed as it arrives, its data items streamed to the sinks that `handler`
  // gives and the response handed to `handler` when it ends; other lines and
  // the completion go into the reply record. Returns the completion's code.
  std::string Fetch(const FetchRequest& request, FetchHandler& handler);
  // Hands the text after "[ALERT]" in `line`, when it holds one, to OnStrayAlert.
  void ReportAlert(std::string_view line);

 private:
  void ClearStrayInput();
  void WriteCommandLine(const std::string& tag, std::string_view command, bool tolerate_write_errors);
  void HandleStrayLine(const std::string& line);
  bool TakeSingleLineHit(const std::string& line, const WordList& expected, std::string_view number);
  // Throws DisconnectedProbablyIdledOutError for a BYE that nobody expects,
  // with the server's text, after handing an [ALERT] in it to OnStrayAlert.
  void CheckForBye(std::string_view raw, const WordList& expected);
  [[noreturn]] static void ThrowBye(std::string_view line);
  // Adds a reply line to the running total; beyond MaxReplyBytes throws.
  void CountReplyBytes(std::size_t& total, std::string_view line);
  // Joins the literals of a raw reply line, counts it and keeps it in `lines`;
  // true when it completes the reply to `tag`.
  bool TakeReplyLine(std::string raw, const std::string& tag, StringList& lines, std::size_t& total);
  // Builds the reply record from the lines of a completed reply.
  void FinishReply(const StringList& lines, const WordList& expected);
  // A non-blank raw line, trimmed, its literals not yet read.
  std::string ReadRawLine();
  // Reads the literals that `line` announces and joins them into it.
  std::string JoinLiterals(std::string line);
  // Reads the literal that ends `line` and puts it in as a quoted string (or
  // NIL when it is too large to keep), followed by the next line; false when
  // the line announces no literal.
  bool JoinLiteral(std::string& line);
  // The reply to a FETCH command, once written.
  std::string ReadFetchReply(const std::string& tag, FetchHandler& handler);
  // One FETCH response from its first line on, with its literals.
  void ReadFetchResponse(std::string text, std::size_t pos, FetchResponse& response, FetchHandler& handler,
                         std::size_t& total);
  // Streams a data item's literal into the sink `handler` gives for it.
  void ReadDataLiteral(const FetchItem& item, FetchResponse& response, FetchHandler& handler);
  // A data item sent as a string or NIL.
  void TakeDataValue(const FetchItem& item, FetchResponse& response, FetchHandler& handler);
  // Runs a call that reads from or writes to the server. An error that leaves
  // the exchange in doubt (any transport or protocol error, or any error while
  // a reply is half read) gives the connection up before it is passed on.
  template <typename F>
  auto Guarded(F&& call) -> decltype(call()) {
    try {
      return call();
    } catch (...) {
      GiveUpAfter(std::current_exception());
      throw;
    }
  }
  // Gives the connection up when `error` leaves the exchange in doubt.
  void GiveUpAfter(const std::exception_ptr& error);
  // The one way a connection is given up: closed without LOGOUT (nothing more
  // can be said on it) and the state set: DisconnectedByServer when the server
  // went, otherwise NonAuthenticated unless the server had gone already.
  void GiveUpConnection(bool server_went);

  platform::SocketHandler* io_handler_ = nullptr;
  ConnectionState state_ = ConnectionState::NonAuthenticated;
  std::int32_t tag_counter_ = 0;
  bool reply_in_progress_ = false;
  ImapReply reply_;
};

}  // namespace qf::imap

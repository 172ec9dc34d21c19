#pragma once

#include <cstdint>
#include <string>
#include <initializer_list>
#include <utility>

#include "imap/exchange.h"
#include "imap/mailbox.h"
#include "imap/message_batches.h"
#include "imap/reply_parsers.h"
#include "imap/work_reporter.h"
#include "message/message.h"
#include "platform/secret.h"

namespace qf::imap {

// TLS modes: plain TCP; TLS from the first byte; STARTTLS after the greeting,
// required (no log-in without it) or used when the server offers it.
enum class UseTLSMode { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };
enum class ImapAuthenticationType { iatUserPass, iatSASL };
// What to fetch when a mailbox is selected; this program fetches nothing.
enum class RetrieveOnSelectMode { rsDisabled, rsHeaders, rsMessages };

inline constexpr std::uint16_t RegularPort = 143;
inline constexpr std::uint16_t ImplicitTLSPort = 993;

// One message of an APPEND: its bytes (CR LF line ends), flags and the
// date the server is to keep as its INTERNALDATE (0: the server's own).
struct AppendItem {
  std::string_view Text;
  message::MessageFlags Flags = 0;
  std::int64_t InternalDate = 0;  // seconds since 1970 UTC
};

// The IMAP client: one connection at a time, opened with Connect (greeting,
// LOGIN, capabilities) and ended with Disconnect. Host, Port, Username and
// Password are plain settings; the transport is set with SetIOHandler and the
// TLS mode with SetUseTLS, both of which may move Port between 143 and 993.
// It offers the operations this program runs and their typed results; the
// command and reply exchange beneath is its own.
class ImapClient {
 public:
  ImapClient();
  ~ImapClient();
  ImapClient(const ImapClient&) = delete;
  ImapClient& operator=(const ImapClient&) = delete;

  std::string Host;
  std::uint16_t Port = RegularPort;
  std::string Username;
  // The password; with iatSASL and an OAuth mechanism, the access token.
  platform::Secret Password;
  // iatUserPass logs in with LOGIN (or AUTHENTICATE PLAIN where the server
  // disables LOGIN); iatSASL with the first of SASLMechanisms the server offers.
  ImapAuthenticationType AuthType = ImapAuthenticationType::iatUserPass;
  // Mechanism names for iatSASL in order of preference: PLAIN, XOAUTH2, OAUTHBEARER.
  StringList SASLMechanisms;
  // Hierarchy separator from the last LIST line; NUL when the server has none.
  char MailBoxSeparator = '/';
  RetrieveOnSelectMode RetrieveOnSelect = RetrieveOnSelectMode::rsDisabled;
  // Fired with the text of an [ALERT] response code: in the greeting, the
  // log-in's reply, a mailbox's selection, or any line read between commands.
  std::function<void(ImapClient& sender, const std::string& alert)> OnAlert;

  // Progress of reads outside a whole-message transfer (the header literal).
  std::function<void(ImapClient& sender, WorkMode mode, std::int64_t count_max)> OnWorkBegin;
  std::function<void(ImapClient& sender, WorkMode mode, std::int64_t count)> OnWork;
  std::function<void(ImapClient& sender, WorkMode mode)> OnWorkEnd;
  // Progress of a whole message while it arrives: its size, bytes so far, end.
  std::function<void(ImapClient& sender, WorkMode mode, std::int64_t count_max)> OnWorkBeginForPart;
  std::function<void(ImapClient& sender, WorkMode mode, std::int64_t count)> OnWorkForPart;
  std::function<void(ImapClient& sender, WorkMode mode)> OnWorkEndForPart;
  WorkReporter& Work() { return work_; }
  // Fired whenever the client closes an open transport.
  void SetOnDisconnected(std::function<void()> handler) { exchange_.OnDisconnected = std::move(handler); }
  // The exchange's waits and bounds (the quiet period before a command, the
  // largest reply).
  ExchangeLimits& Limits() { return exchange_.Limits; }

  platform::SocketHandler* IOHandler() const { return exchange_.IOHandler(); }
  // True while the transport is open and the peer has not closed it.
  bool Connected() noexcept { return exchange_.Connected(); }
  // True from writing a command until its tagged completion has been read.
  bool ReplyInProgress() const { return exchange_.ReplyInProgress(); }
  ConnectionState State() const { return exchange_.State(); }
  // The reply to the last command: what a refusal said.
  const ImapReply& LastReply() const { return exchange_.LastReply(); }
  // The tag of the last command sent ("C3").
  std::string CurrentTag() const { return exchange_.CurrentTag(); }
  // Throws ConnectionStateError unless the state is one of `allowed`.
  void CheckConnectionState(std::initializer_list<ConnectionState> allowed) const {
    exchange_.CheckConnectionState(allowed);
  }

  const std::string& GreetingBanner() const { return greeting_banner_; }
  // What the server said when it refused the last log-in (with the content of
  // an OAuth error challenge); empty when it accepted it.
  const std::string& LoginRefusal() const { return login_refusal_; }
  const StringList& Capabilities() const { return capabilities_; }

  UseTLSMode UseTLS() const { return use_tls_; }
  // True once the link is encrypted: TLS from the first byte, or after STARTTLS.
  bool Encrypted() const;
  // Throws TLSCanNotSetWhileConnectedError while connected and
  // TLSHandlerRequiredError when a TLS mode meets a plain transport.
  void SetUseTLS(UseTLSMode mode);
  // The transport to use (not owned). A plain one turns TLS off.
  void SetIOHandler(platform::SocketHandler* handler);

  // Opens the connection if needed, reads the greeting and, with `log_in`, logs
  // in. Returns true; every failure is thrown, after closing the connection. A
  // refused log-in is no failure: the state stays NonAuthenticated.
  bool Connect(bool log_in = true);
  // Logs in after the greeting: STARTTLS first where the TLS mode asks for
  // it, then LOGIN or AUTHENTICATE, then the session's capabilities. A
  // refused log-in is no failure (LoginRefusal says why); anything else is
  // thrown after LOGOUT.
  void Login();
  // Sends CAPABILITY and fills `list` with the announced words; false when refused.
  bool RefreshCapabilities(StringList& list);
  // Sends NOOP, which keeps the connection alive and lets the server report
  // what changed; returns the completion's code.
  std::string Noop();
  // Ends the connection, with `notify_peer` first sending LOGOUT when it is open.
  // Always leaves the transport closed and the state NonAuthenticated; an error
  // of the LOGOUT is thrown afterwards.
  void Disconnect(bool notify_peer = true);

  // Replaces `names` with every mailbox the server lists (LIST "" *), decoded
  // to UTF-8, in the server's order, less the names it marks as parents only
  // (\Noselect, \NonExistent), which hold no messages and cannot be
  // opened; false, leaving `names` alone, when refused.
  bool FetchMailboxNames(StringList& names);
  // Selects the mailbox and fills CurrentMailbox; false, changing nothing, when refused.
  // `read_only`: EXAMINE, a session that changes no flag.
  bool OpenMailbox(const std::string& name, bool read_only = false);
  // The total size in bytes of the selected mailbox's messages; -1 when the
  // server refuses. Throws platform::ConvertError for a size that is no
  // number, and platform::Error when the reply leaves a message out.
  std::int64_t FetchMailboxSize();
  const MailBox& CurrentMailbox() const { return current_mailbox_; }
  // Waits in IDLE on the selected mailbox until the server tells of a change
  // (EXISTS, RECENT, EXPUNGE or FETCH), `max_wait_ms` passes or `stop`
  // says so, then ends it with DONE; true when a change came. Throws
  // platform::Error when the server has no IDLE or refuses it.
  bool Idle(int max_wait_ms, const std::function<bool()>& stop);
  // What STATUS says of a mailbox without opening it.
  struct FolderStatus {
    std::uint32_t Messages = 0;
    std::uint32_t UIDNext = 0;
    std::uint32_t UIDValidity = 0;
  };
  // Asks STATUS (MESSAGES UIDNEXT UIDVALIDITY) of `name`; false when refused.
  bool FetchFolderStatus(const std::string& name, FolderStatus& status);
  // Creates the mailbox; false when the server refuses (it may exist already).
  bool CreateMailbox(const std::string& name);
  // True when one APPEND may carry several messages (MULTIAPPEND).
  bool CanAppendSeveral() const { return HasCapability("MULTIAPPEND"); }
  // True when the server can be waited on for news (IDLE).
  bool CanIdle() const { return HasCapability("IDLE"); }
  // Appends the messages to the mailbox in one command (several only when
  // CanAppendSeveral; then the server keeps all or none), without waiting for
  // the server between literals where it announced LITERAL+. Returns the
  // completion's code ("OK", "NO", ...).
  std::string AppendMessages(const std::string& mailbox, const std::vector<AppendItem>& messages);

  // When set, messages are fetched with BODY.PEEK[HEADER] and BODY.PEEK[],
  // which leave their \Seen flag as it is; otherwise a whole-message fetch
  // (RFC822) marks the message read.
  bool LeaveUnread = false;
  // When set, the export pass asks for each message's INTERNALDATE too (the
  // archives that keep it need it).
  bool FetchInternalDate = false;

  // The size in bytes of message n (RFC822.SIZE); -1 when the server refuses
  // or its answer holds no size. Throws platform::ConvertError for a size or
  // UID that is no number.
  std::int64_t FetchMessageSize(std::int64_t n);
  // The same, asking for the message's UID too: `uid` is the server's value,
  // or empty when the reply holds none.
  std::int64_t FetchMessageSize(std::int64_t n, std::string& uid);
  // Fetches the header of message n into `message` (reset first) and interprets
  // it; true when the exchange ended with "OK".
  bool FetchMessageHeader(std::int64_t n, message::Message& message);
  // Fetches message n whole, with its UID and FLAGS, and reads it into
  // `message` (reset first), UID and Flags as the server reports them (a
  // later report wins, so flags the fetch itself set are included); true when
  // the exchange ended with "OK". A message that cannot be read still has its
  // reply read to the end before the reader's error is thrown.
  bool FetchMessage(std::int64_t n, message::Message& message);

  // Message data announced larger than this many bytes (0: no limit) fails
  // its message in FetchMessageList and FetchMessages: the bytes are read and
  // dropped, never held.
  std::uint64_t MessageSizeLimit = 0;

  // Asks UID, size and header of messages first..last in one FETCH and calls
  // `each` once per message as its answer arrives (once its UID, size and
  // header have all come, however the server spreads them over responses),
  // then once for each message the reply left out (Answered false). Returns
  // the completion ("OK", "NO", ...). An error thrown by `each` waits until
  // the reply has been read, then is thrown.
  std::string FetchMessageList(std::int64_t first, std::int64_t last, const ListedMessageCallback& each,
                               ListedHeader header = ListedHeader::kWhole);
  // Fetches the messages whole by UID (UID FETCH), with UID and FLAGS, in one
  // command; each is read into a record as it arrives and handed to `each`
  // with its bytes, or with an error text for one that could not be read,
  // whose data was announced larger than its listed size allows, whose place
  // another message's data took, or that the reply left out. An answer is
  // taken only for the UID it carries. With kHeaderOnly only the header is
  // parsed into the record (the bytes are whole either way). Errors of
  // `each` are thrown after the reply, as above.
  std::string FetchMessages(const std::vector<MessageRef>& messages, RecordDepth depth,
                            const FetchedMessageCallback& each);

 private:
  void OpenTransport();
  // Sign-in steps, in the order Login runs them.
  void StartTlsStep();
  void TakeGreetingCapabilities();
  void LogIn();
  std::string SendLogin();
  std::string SendAuthenticate(std::string_view mechanism);
  std::string ChooseSaslMechanism();
  bool HasCapability(std::string_view word) const;
  // Hands the [ALERT] texts of the last reply to OnAlert.
  void ReportAlerts();
  std::int64_t FetchSize(std::int64_t n, std::string* uid);

  ImapExchange exchange_;
  UseTLSMode use_tls_ = UseTLSMode::utNoTLSSupport;
  std::string greeting_banner_;
  std::string login_refusal_;
  std::string sasl_challenge_;
  StringList capabilities_;
  MailBox current_mailbox_;
  WorkReporter work_;
  // Relays a whole message's progress to the part events.
  WorkReporter part_work_;
  // The bytes of the message in hand; its memory is reused by the next one.
  std::string literal_;
};

// Reads a fetched header block into `message` (reset first) and interprets it.
void ReadHeaderText(message::Message& message, const std::string& header);

}  // namespace qf::imap

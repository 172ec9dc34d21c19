#pragma once

#include <cstdint>
#include <string>

#include "imap/exchange.h"

namespace qf::imap {

// TLS modes. Only the first two are used: plain TCP, or TLS from the first byte.
enum class UseTLSMode { utNoTLSSupport, utUseImplicitTLS, utUseRequireTLS, utUseExplicitTLS };
enum class ImapAuthenticationType { iatUserPass, iatSASL };

inline constexpr std::uint16_t RegularPort = 143;
inline constexpr std::uint16_t ImplicitTLSPort = 993;

// The IMAP client: one connection at a time, opened with Connect (greeting,
// LOGIN, capabilities) and ended with Disconnect. Host, Port, Username and
// Password are plain settings; the transport is set with SetIOHandler and the
// TLS mode with SetUseTLS, both of which may move Port between 143 and 993.
class ImapClient : public ImapExchange {
 public:
  ImapClient();
  ~ImapClient() override;

  std::string Host;
  std::uint16_t Port = RegularPort;
  std::string Username;
  std::string Password;
  ImapAuthenticationType AuthType = ImapAuthenticationType::iatUserPass;

  const std::string& GreetingBanner() const { return greeting_banner_; }
  const StringList& Capabilities() const { return capabilities_; }

  UseTLSMode UseTLS() const { return use_tls_; }
  // Throws TLSCanNotSetWhileConnectedError while connected and
  // TLSHandlerRequiredError when a TLS mode meets a plain transport.
  void SetUseTLS(UseTLSMode mode);
  // The transport to use (not owned). A plain one turns TLS off.
  void SetIOHandler(platform::SocketHandler* handler);

  // Opens the connection if needed, reads the greeting and, with `log_in`, logs
  // in. Returns true; every failure is thrown, after closing the connection. A
  // refused log-in is no failure: the state stays NonAuthenticated.
  bool Connect(bool log_in = true);
  void Login();
  // Sends CAPABILITY and fills `list` with the announced words; false when refused.
  bool RefreshCapabilities(StringList& list);
  // Ends the connection, with `notify_peer` first sending LOGOUT when it is open.
  // Always leaves the transport closed and the state NonAuthenticated; an error
  // of the LOGOUT is thrown afterwards.
  void Disconnect(bool notify_peer = true);

 private:
  void OpenTransport();
  void SendLogin();

  UseTLSMode use_tls_ = UseTLSMode::utNoTLSSupport;
  std::string greeting_banner_;
  StringList capabilities_;
};

}  // namespace qf::imap

// Logging in: STARTTLS when the TLS mode asks for it, the capabilities (from
// the greeting, else asked), then LOGIN or AUTHENTICATE, then the
// capabilities of the logged-in session.
#include <algorithm>

#include "imap/command_arguments.h"
#include "imap/errors.h"
#include "imap/imap_client.h"
#include "imap/sasl.h"
#include "platform/scope_guard.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "platform/tls_socket_handler.h"

namespace qf::imap {
namespace {

// The words of a "[CAPABILITY ...]" code at the start of a greeting's text.
StringList CapabilityCode(std::string_view text) {
  StringList words;
  // No words come back when the code is absent or its "]" is missing; Login takes an empty list as
  // the sign to ask the server.
  if (!platform::StartsWithNoCase(text, "[CAPABILITY ")) return words;
  const std::size_t end = text.find(']');
  if (end == std::string_view::npos) return words;
  // 12 is the length of "[CAPABILITY ". In "[CAPABILITY IMAP4rev1 IDLE] hi" the "]" is at 26, so
  // the 14 characters "IMAP4rev1 IDLE" remain.
  std::string_view rest = text.substr(12, end - 12);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    // A space at 0 means two blanks in a row, which would otherwise add an empty word. With no
    // space left, substr takes the whole remainder as the last word.
    if (space != 0) words.emplace_back(rest.substr(0, space));
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return words;
}

bool UsesStartTls(UseTLSMode mode) {
  return mode == UseTLSMode::utUseRequireTLS || mode == UseTLSMode::utUseExplicitTLS;
}

}  // namespace

void ImapClient::Login() {
  // Covers every throw below, so a failed step does not leave a half logged-in connection open. A
  // refused password is no throw: LogIn returns normally and the connection stays.
  const platform::ScopeFail log_out([this] { Disconnect(true); });
  const std::string greeting_code = exchange_.LastReply().Code;
  if (greeting_code == "OK") {
    // The state must be set before commands that check it, and the counter restarts so that the
    // next tag is C1.
    exchange_.SetState(ConnectionState::NonAuthenticated);
    exchange_.ResetTagCounter();
    if (UsesStartTls(use_tls_)) {
      StartTlsStep();
    } else {
      // What the server takes (LOGINDISABLED above all) is known before
      // anything secret is sent: from the greeting, else asked for.
      TakeGreetingCapabilities();
      if (capabilities_.empty()) RefreshCapabilities(capabilities_);
    }
    LogIn();
  } else if (greeting_code == "PREAUTH") {
    exchange_.ResetTagCounter();
    // STARTTLS is only valid before authentication, so a PREAUTH session can no longer be
    // upgraded. Only the mode that requires TLS fails here; the explicit mode goes on.
    if (use_tls_ == UseTLSMode::utUseRequireTLS) {
      throw SignInError("The server " + Host +
                        " logged the connection in at once (PREAUTH), so it cannot be encrypted with STARTTLS; "
                        "the connection was closed.");
    }
    exchange_.SetState(ConnectionState::Authenticated);
  }
  RefreshCapabilities(capabilities_);
}

// Runs ahead of LogIn so that credentials follow the TLS handshake. The order is fixed: learn
// whether STARTTLS is offered, get the server's OK, start TLS, then replace the capability list.
void ImapClient::StartTlsStep() {
  RefreshCapabilities(capabilities_);
  if (!HasCapability("STARTTLS")) {
    if (use_tls_ == UseTLSMode::utUseExplicitTLS) return;  // plain, as the user chose
    throw SignInError("The server " + Host +
                      " does not offer STARTTLS, so the connection cannot be encrypted; nothing was sent to log "
                      "in.");
  }
  if (exchange_.SendCommand("STARTTLS", {}) != "OK") {
    throw SignInError("The server " + Host + " refused STARTTLS (" + exchange_.LastReply().AnswerText() + ").");
  }
  // SetUseTLS accepts these modes only with a handler that can encrypt.
  auto* tls = dynamic_cast<platform::TlsSocketHandler*>(&exchange_.Handler());
  if (tls == nullptr) throw TLSHandlerRequiredError();
  tls->StartTls(Host);
  // What the server announced before TLS may have been forged: ask again.
  RefreshCapabilities(capabilities_);
}

// Replaces the list instead of adding to it, so words from an earlier session cannot linger.
void ImapClient::TakeGreetingCapabilities() { capabilities_ = CapabilityCode(greeting_banner_); }

bool ImapClient::HasCapability(std::string_view word) const {
  // Compares whole words without regard to case: "auth=plain" matches "AUTH=PLAIN", but "AUTH"
  // alone does not.
  return std::any_of(capabilities_.begin(), capabilities_.end(),
                     [word](const std::string& c) { return platform::EqualsNoCase(c, word); });
}

bool ImapClient::Encrypted() const {
  const auto* tls = dynamic_cast<const platform::TlsSocketHandler*>(IOHandler());
  // A handler able to do TLS still counts as unencrypted while it passes bytes through, as it does
  // before STARTTLS has taken effect.
  return tls != nullptr && !tls->PassThrough();
}

void ImapClient::ReportAlerts() {
  for (const std::string& line : exchange_.LastReply().Text) exchange_.ReportAlert(line);
  for (const std::string& line : exchange_.LastReply().OtherLines) exchange_.ReportAlert(line);
}

// Reports a refusal through login_refusal_ and not by throwing; both texts are cleared first so
// that an earlier attempt's reason is not shown again.
void ImapClient::LogIn() {
  login_refusal_.clear();
  sasl_challenge_.clear();
  if (HasCapability("LOGINDISABLED") && !Encrypted()) {
    // The server itself says the password must not cross this link.
    throw SignInError("The server " + Host +
                      " takes no log-in over an unencrypted connection (it announced LOGINDISABLED), so nothing "
                      "was sent to log in. Connect with TLS: tick TLS in the window, or give the command --tls or "
                      "--starttls.");
  }
  std::string code;
  // A chosen SASL log-in takes precedence. Otherwise LOGIN is used, unless the server disables it
  // and offers AUTH=PLAIN instead.
  if (AuthType == ImapAuthenticationType::iatSASL) {
    code = SendAuthenticate(ChooseSaslMechanism());
  } else if (HasCapability("LOGINDISABLED") && HasCapability("AUTH=PLAIN")) {  // over TLS only, as above
    code = SendAuthenticate(kSaslPlain);
  } else {
    code = SendLogin();
  }
  // Done for success and refusal alike, while the last reply is still the one to the log-in
  // command.
  ReportAlerts();
  if (code == "OK") {
    exchange_.SetState(ConnectionState::Authenticated);
    // Servers may announce different capabilities once the user is authenticated.
    RefreshCapabilities(capabilities_);
    return;
  }
  const StringList& said = exchange_.LastReply().OtherLines;
  // Prefers the server's own first line; without one, the bare code such as "NO" has to serve as
  // the reason.
  login_refusal_ = said.empty() || said.front().empty() ? exchange_.LastReply().Code : said.front();
  if (!sasl_challenge_.empty()) login_refusal_ += " (the server said: " + sasl_challenge_ + ")";
}

std::string ImapClient::SendLogin() {
  platform::Secret command("LOGIN " + FormatAstring(Username, "user name"));
  if (!Password.empty()) {
    // The formatted copy holds the password too, so it is wrapped in a Secret as well. User ann
    // with password "a b" gives LOGIN ann "a b", the quotes being added because of the space.
    command.Append(" ").Append(platform::Secret(FormatAstring(Password.View(), "password")).View());
  }
  return exchange_.SendCommand(command.View(), {});
}

std::string ImapClient::ChooseSaslMechanism() {
  if (capabilities_.empty()) RefreshCapabilities(capabilities_);
  // The order of SASLMechanisms decides, not the server's: the first one that this client knows
  // and the server offers wins.
  for (const std::string& mechanism : SASLMechanisms) {
    if (IsKnownSaslMechanism(mechanism) && HasCapability("AUTH=" + mechanism)) return mechanism;
  }
  std::string offered;
  for (const std::string& word : capabilities_) {
    // Dropping the 5 characters of "AUTH=" turns AUTH=PLAIN and AUTH=XOAUTH2 into "PLAIN, XOAUTH2"
    // for the error text.
    if (platform::StartsWithNoCase(word, "AUTH=")) offered += (offered.empty() ? "" : ", ") + word.substr(5);
  }
  if (SASLMechanisms.empty()) throw SignInError("No AUTHENTICATE mechanism was chosen to log in with.");
  std::string wanted;
  for (const std::string& mechanism : SASLMechanisms) wanted += (wanted.empty() ? "" : " or ") + mechanism;
  throw SignInError("The server " + Host + " offers no log-in by " + wanted + (offered.empty() ? "" : " (it offers " + offered + ")") + ".");
}

}  // namespace qf::imap

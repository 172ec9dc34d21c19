/*
 * Opens and closes the client's connection and passes the events of its parts on to the owner's
 * callbacks. Connect runs from open transport through greeting to log-in, and an exception on that
 * path ends in Disconnect. Disconnect resets the session state and capabilities, so the same
 * object can connect again. The TLS mode and the transport constrain each other: setting either
 * one checks or adjusts the other.
 */
#include "imap/imap_client.h"

#include <exception>

#include "imap/command_arguments.h"
#include "imap/errors.h"
#include "platform/scope_guard.h"
#include "platform/tls_socket_handler.h"

namespace qf::imap {

ImapClient::ImapClient() {
  // The lambdas look up the public callbacks when an event fires, so the owner may set or replace
  // them after construction.
  work_.OnWorkBegin = [this](WorkMode mode, std::int64_t max) {
    if (OnWorkBegin) OnWorkBegin(*this, mode, max);
  };
  work_.OnWork = [this](WorkMode mode, std::int64_t count) {
    if (OnWork) OnWork(*this, mode, count);
  };
  work_.OnWorkEnd = [this](WorkMode mode) {
    if (OnWorkEnd) OnWorkEnd(*this, mode);
  };
  part_work_.OnWorkBegin = [this](WorkMode mode, std::int64_t max) {
    if (OnWorkBeginForPart) OnWorkBeginForPart(*this, mode, max);
  };
  part_work_.OnWork = [this](WorkMode mode, std::int64_t count) {
    if (OnWorkForPart) OnWorkForPart(*this, mode, count);
  };
  part_work_.OnWorkEnd = [this](WorkMode mode) {
    if (OnWorkEndForPart) OnWorkEndForPart(*this, mode);
  };
  exchange_.OnStrayAlert = [this](const std::string& text) {
    if (OnAlert) OnAlert(*this, text);
  };
}

ImapClient::~ImapClient() {
  try {
    // Without LOGOUT, destruction never waits for a server's answer.
    if (Connected()) Disconnect(false);
  } catch (...) {
    // A destructor must not throw; the transport is closed either way.
  }
}

void ImapClient::SetUseTLS(UseTLSMode mode) {
  if (Connected()) throw TLSCanNotSetWhileConnectedError();
  if (mode != UseTLSMode::utNoTLSSupport && (IOHandler() == nullptr || !IOHandler()->IsTlsHandler())) {
    throw TLSHandlerRequiredError();
  }
  if (mode == use_tls_) return;
  // Port moves only from the other mode's default: 143 becomes 993, while a custom 1143 stays.
  if (mode == UseTLSMode::utUseImplicitTLS) {
    if (Port == RegularPort) Port = ImplicitTLSPort;
  } else if (Port == ImplicitTLSPort) {
    Port = RegularPort;
  }
  use_tls_ = mode;
}

void ImapClient::SetIOHandler(platform::SocketHandler* handler) {
  exchange_.SetHandler(handler);
  if (handler != nullptr) {
    handler->SetWorkHandler([this](std::size_t count) { work_.DoWork(WorkMode::wmRead, static_cast<std::int64_t>(count)); });
  }
  if ((handler == nullptr || !handler->IsTlsHandler()) && use_tls_ != UseTLSMode::utNoTLSSupport) {
    // Going through SetUseTLS also takes Port from 993 back to 143.
    SetUseTLS(UseTLSMode::utNoTLSSupport);
  }
}

void ImapClient::OpenTransport() {
  if (Connected()) throw AlreadyConnectedError();
  if (Host.empty()) throw HostRequiredError();
  if (Port == 0) throw PortRequiredError();
  platform::SocketHandler& handler = exchange_.Handler();
  if (auto* tls = dynamic_cast<platform::TlsSocketHandler*>(&handler)) {
    // With STARTTLS the handler must start in plain text, because the greeting comes before
    // encryption.
    tls->SetPassThrough(use_tls_ != UseTLSMode::utUseImplicitTLS);
  }
  handler.Open(Host, Port);  // closes itself on failure
}

bool ImapClient::Connect(bool log_in) {
  exchange_.SetState(ConnectionState::NonAuthenticated);
  if (!Connected()) OpenTransport();
  // Armed only after opening, since a failed Open closes itself.
  const platform::ScopeFail close([this] { Disconnect(false); });
  exchange_.ReadGreeting();
  // Copied now, and alerts reported now, because the log-in's commands replace the last reply.
  greeting_banner_ = exchange_.LastReply().Text.empty() ? std::string() : exchange_.LastReply().Text.front();
  ReportAlerts();
  if (log_in) Login();
  return true;
}

bool ImapClient::RefreshCapabilities(StringList& list) {
  list.clear();
  if (exchange_.SendCommand("CAPABILITY", {"CAPABILITY"}) != "OK") return false;
  if (exchange_.LastReply().Text.empty()) return true;
  const std::string& line = exchange_.LastReply().Text.front();
  std::size_t start = 0;
  // "CAPABILITY IMAP4rev1 IDLE" splits into three words; the first is the response's own name and
  // is dropped below. The loop stores a word before it can stop, so that erase always has an
  // element.
  for (;;) {
    const std::size_t space = line.find(' ', start);
    list.emplace_back(line.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  list.erase(list.begin());
  return true;
}

std::string ImapClient::Noop() { return exchange_.SendCommand("NOOP", {}); }

void ImapClient::Disconnect(bool notify_peer) {
  std::exception_ptr logout_error;
  // In the middle of a reply a LOGOUT would be read as part of it (a message
  // literal, say): then the connection is just closed.
  if (notify_peer && !ReplyInProgress() && Connected()) {
    try {
      exchange_.SendCommand("LOGOUT", {"BYE"});
    } catch (...) {
      // Held back so that the transport is closed and the state reset before the caller sees the
      // error.
      logout_error = std::current_exception();
    }
  }
  exchange_.CloseTransport();
  exchange_.SetState(ConnectionState::NonAuthenticated);
  capabilities_.clear();
  if (logout_error) std::rethrow_exception(logout_error);
}

}  // namespace qf::imap

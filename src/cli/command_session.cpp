/*
 * Applies the parsed options to an IMAP client and connects it. The client is set up first,
 * through PrepareClient for the main connection or SetUpClient alone for further ones, so the
 * warning about an unencrypted link is not repeated; ConnectClient then signs in and can be called
 * again later.
 */
#include "cli/command_session.h"

#include <cstdio>

#include "exporter/account_connection.h"
#include "platform/loopback_host.h"
#include "platform/stop_request.h"
#include "platform/visible_text.h"

namespace qf::cli {

void SetUpClient(imap::ImapClient& client, const ExportOptions& o) {
  client.Limits().MilliSecsToWaitToClearBuffer = o.stray_wait_ms;
  // The senses are opposite: without --mark-read the client leaves messages unread.
  client.LeaveUnread = !o.mark_read;
  client.OnAlert = [](imap::ImapClient&, const std::string& text) {
    std::fprintf(stderr, "WARN: The server says: %s\n", platform::VisibleText(text).c_str());
  };
}

void PrepareClient(imap::ImapClient& client, const ExportOptions& o, const char* program) {
  SetUpClient(client, o);
  if (o.plain && !platform::IsLoopbackHost(o.host)) {
    // The warning names what is really sent: a token when either token option is set, otherwise
    // the password.
    std::fprintf(stderr, "%s: warning: --plain sends the %s to %s unencrypted; leave it out to use STARTTLS, or give "
                         "--tls\n",
                 program, o.oauth2_token_command.empty() && o.oauth2_token_file.empty() ? "password" : "token",
                 o.host.c_str());
  }
}

void ConnectClient(imap::ImapClient& client, platform::TlsSocketHandler& handler, const ExportOptions& o,
                   const platform::Secret& password) {
  exporter::ConnectAccount(client, handler,
                           {.Host = o.host,
                            .Port = static_cast<std::uint16_t>(o.port),
                            .Username = o.user,
                            .Password = password,
                            .Tls = CommandTlsMode(o),
                            .OAuth2Token = {.Command = o.oauth2_token_command, .File = o.oauth2_token_file}});
}

// Meaningful only once a stop was requested; SIGINT is 2 and SIGTERM 15.
int SignalStatus() { return 128 + platform::StopSignal(); }

}  // namespace qf::cli

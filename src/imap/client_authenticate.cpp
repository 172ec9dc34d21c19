// ImapClient: log-in by AUTHENTICATE, the one command whose reply asks the
// client for more lines.
#include "imap/imap_client.h"
#include "imap/sasl.h"
#include "platform/secret.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

// A challenge as text for an error message: controls become blanks.
std::string Printable(std::string bytes) {
  for (char& c : bytes) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = ' ';
  }
  return std::string(platform::Trim(bytes));
}

// The client's side of one AUTHENTICATE exchange after the command: the
// first continuation asks for the client's message (unless it went with the
// command); a challenge after it is answered as the mechanism asks
// (SaslChallengeAnswer), a further one cancelled, and the server then
// completes the command with its refusal.
class SaslConversation {
 public:
  SaslConversation(ImapExchange& exchange, std::string_view mechanism, const platform::Secret& encoded,
                   bool initial_response)
      : exchange_(exchange), mechanism_(mechanism), encoded_(encoded), continuations_(initial_response ? 1 : 0) {}

  bool Answer(std::string_view line) {
    ++continuations_;
    if (continuations_ == 1) {
      exchange_.WriteLine(encoded_.View());
      return true;
    }
    const char* answer = SaslChallengeAnswer(mechanism_);
    if (continuations_ == 2) challenge_ = Printable(SaslDecode(platform::Trim(line.substr(1))));
    exchange_.WriteLine(continuations_ == 2 && answer != nullptr ? SaslEncode(answer) : std::string("*"));
    return true;
  }
  // What a challenge after the client's message said (decoded): the server's
  // error for the OAuth mechanisms; empty when none came.
  std::string& Challenge() { return challenge_; }

 private:
  ImapExchange& exchange_;
  std::string_view mechanism_;
  const platform::Secret& encoded_;
  int continuations_;
  std::string challenge_;
};

}  // namespace

std::string ImapClient::SendAuthenticate(std::string_view mechanism) {
  // The client's message, wiped once it has been encoded.
  platform::Secret encoded;
  {
    const platform::Secret response = SaslInitialResponse(mechanism, {Username, Password.View(), Host, Port});
    encoded = platform::Secret(SaslEncode(response.View()));
  }
  // With SASL-IR the message goes with the command (an empty one as "=").
  const bool initial_response = HasCapability("SASL-IR");
  platform::Secret command("AUTHENTICATE " + std::string(mechanism));
  if (initial_response) command.Append(" ").Append(encoded.empty() ? std::string_view("=") : encoded.View());
  SaslConversation conversation(exchange_, mechanism, encoded, initial_response);
  const std::string tag = exchange_.NewTag();
  exchange_.StartCommand(tag, command.View());
  const std::string code =
      exchange_.ReadConversation(tag, [&conversation](std::string_view line) { return conversation.Answer(line); });
  sasl_challenge_ = std::move(conversation.Challenge());
  return code;
}

}  // namespace qf::imap

// AUTHENTICATE: the one command whose reply asks the client for more lines.
#include "imap/errors.h"
#include "imap/exchange.h"
#include "imap/reply.h"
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

}  // namespace

std::string ImapExchange::Authenticate(const std::string& tag, SaslExchange& sasl) {
  const platform::Secret encoded = SaslEncode(sasl.Response);
  sasl.Response.clear();
  platform::Secret command = "AUTHENTICATE " + std::string(sasl.Mechanism);
  // The first continuation asks for the client's message unless it went with
  // the command (an empty one is sent as "=" there).
  int continuations = sasl.InitialResponse ? 1 : 0;
  if (sasl.InitialResponse) command.Append(" ").Append(encoded.empty() ? std::string_view("=") : encoded);
  sasl.Challenge.clear();
  ClearStrayInput();
  WriteCommandLine(tag, command, true);
  return Guarded([&] {
    StringList lines;
    std::size_t total = 0;
    for (;;) {
      std::string raw = ReadRawLine();
      CheckForBye(raw, {});
      if (IsContinuationRequest(raw)) {
        CountReplyBytes(total, raw);
        AnswerSaslContinuation(raw, sasl, encoded, continuations);
        continue;
      }
      if (TakeReplyLine(std::move(raw), tag, lines, total)) break;
    }
    FinishReply(lines, {});
    return reply_.Code;
  });
}

void ImapExchange::AnswerSaslContinuation(std::string_view line, SaslExchange& sasl, const platform::Secret& encoded,
                                          int& continuations) {
  ++continuations;
  if (continuations == 1) {
    Handler().WriteLine(encoded);
    return;
  }
  const char* answer = SaslChallengeAnswer(sasl.Mechanism);
  if (continuations == 2) sasl.Challenge = Printable(SaslDecode(platform::Trim(line.substr(1))));
  // A mechanism that expects no challenge, or a second one, is cancelled: the
  // server then completes the command with its refusal.
  Handler().WriteLine(continuations == 2 && answer != nullptr ? SaslEncode(answer) : std::string("*"));
}

}  // namespace qf::imap

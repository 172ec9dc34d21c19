#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/secret.h"

namespace qf::imap {

// The AUTHENTICATE mechanisms this client speaks.
inline constexpr std::string_view kSaslPlain = "PLAIN";
inline constexpr std::string_view kSaslXOAuth2 = "XOAUTH2";
inline constexpr std::string_view kSaslOAuthBearer = "OAUTHBEARER";

// What a mechanism needs to build the client's message. `Secret` is the
// password for PLAIN and an OAuth 2.0 access token for the other two.
struct SaslCredentials {
  std::string_view Username;
  std::string_view Secret;
  std::string_view Host;
  std::uint16_t Port = 0;
};

bool IsKnownSaslMechanism(std::string_view mechanism);

// The client's first (and only) message for `mechanism`, before base64.
// Throws CommandArgumentError when the user name or secret holds a character
// the mechanism uses as a separator.
platform::Secret SaslInitialResponse(std::string_view mechanism, const SaslCredentials& credentials);

// What the client answers, before base64, to a challenge that comes after its
// message. For the OAuth mechanisms such a challenge carries the server's
// error, and the answer (empty for XOAUTH2, one ^A for OAUTHBEARER) lets the
// server end the exchange with its refusal. PLAIN expects no challenge: nothing
// is answered and the exchange is cancelled instead.
const char* SaslChallengeAnswer(std::string_view mechanism);

// Base64 as AUTHENTICATE carries it: one line, no breaks.
std::string SaslEncode(std::string_view bytes);
// The bytes of a server challenge; characters outside base64 are passed over.
std::string SaslDecode(std::string_view text);

}  // namespace qf::imap

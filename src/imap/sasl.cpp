/*
 * Builds the one message a client sends to log in by SASL, and turns such bytes to and from
 * base64. SaslInitialResponse first refuses control characters in the user name and secret, then
 * joins the fields in the mechanism's layout and returns them as a Secret. It leaves base64 out,
 * so the caller has to pass the bytes through SaslEncode itself.
 */
#include "imap/sasl.h"

#include "imap/errors.h"
#include "mime/base64.h"
#include "mime/codec.h"

namespace qf::imap {
namespace {

constexpr char kSeparator = '\x01';

void RefuseSeparators(std::string_view value, std::string_view forbidden, const char* what) {
  for (const char c : value) {
    if (forbidden.find(c) != std::string_view::npos) {
      throw CommandArgumentError(std::string("The ") + what + " holds a control character that cannot be sent to log in.");
    }
  }
}

// The authorisation name of the GS2 header: "," and "=" are escaped.
std::string Gs2SaslName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == ',') {
      out += "=2C";
    } else if (c == '=') {
      out += "=3D";
    } else {
      out += c;
    }
  }
  return out;
}

// The length is given because the literal begins with a NUL; measured as a C string it would be
// empty and nothing would be refused.
constexpr std::string_view kControls("\x00\x01\r\n", 4);

}  // namespace

bool IsKnownSaslMechanism(std::string_view mechanism) {
  return mechanism == kSaslPlain || mechanism == kSaslXOAuth2 || mechanism == kSaslOAuthBearer;
}

platform::Secret SaslInitialResponse(std::string_view mechanism, const SaslCredentials& c) {
  // Checked before any joining: NUL or ^A ends a field below, so one inside a value would start a
  // new field of its own.
  RefuseSeparators(c.Username, kControls, "user name");
  RefuseSeparators(c.Secret, kControls, mechanism == kSaslPlain ? "password" : "access token");
  std::string out;
  out.reserve(c.Username.size() + c.Secret.size() + c.Host.size() + 64);
  if (mechanism == kSaslPlain) {
    out.append(1, '\0').append(c.Username).append(1, '\0').append(c.Secret);
  } else if (mechanism == kSaslXOAuth2) {
    out.append("user=").append(c.Username).append(1, kSeparator);
    out.append("auth=Bearer ").append(c.Secret).append(2, kSeparator);
  } else if (mechanism == kSaslOAuthBearer) {
    out.append("n,a=").append(Gs2SaslName(c.Username)).append(",").append(1, kSeparator);
    out.append("host=").append(c.Host).append(1, kSeparator);
    out.append("port=").append(std::to_string(c.Port)).append(1, kSeparator);
    out.append("auth=Bearer ").append(c.Secret).append(2, kSeparator);
  } else {
    throw CommandArgumentError("This program cannot log in by " + std::string(mechanism) + ".");
  }
  return platform::Secret(std::move(out));
}

const char* SaslChallengeAnswer(std::string_view mechanism) {
  if (mechanism == kSaslXOAuth2) return "";
  if (mechanism == kSaslOAuthBearer) return "\x01";
  return nullptr;
}

std::string SaslEncode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  mime::EncodeSixBitGroups(bytes.data(), bytes.size(), mime::kBase64Alphabet.data(), mime::kBase64Fill, out.data());
  return out;
}

std::string SaslDecode(std::string_view text) {
  return mime::DecodeTextWith<mime::DecoderMIMELineByLine>(text);
}

}  // namespace qf::imap

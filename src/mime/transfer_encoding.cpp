/*
 * Maps the text of a transfer encoding to a kind and back through one table, searched from the top
 * both ways. A parsed value keeps its own spelling, while one built from a kind takes that kind's
 * first spelling.
 */
#include "mime/transfer_encoding.h"

#include "platform/text.h"

namespace qf::mime {
namespace {

using Kind = TransferEncodingKind;

struct Spelling {
  std::string_view text;
  Kind kind;
};

// Every spelling read; the first of each kind is its usual name.
constexpr Spelling kSpellings[] = {
    {"7bit", Kind::k7Bit},
    {"8bit", Kind::k8Bit},
    {"binary", Kind::kBinary},
    {"quoted-printable", Kind::kQuotedPrintable},
    {"base64", Kind::kBase64},
    {"UUE", Kind::kUUEncode},
    {"x-uuencode", Kind::kUUEncode},
    {"x-uue", Kind::kUUEncode},
    {"uuencode", Kind::kUUEncode},
    {"XXE", Kind::kXXEncode},
    {"binhex40", Kind::kBinHex},
};

}  // namespace

std::string_view TransferEncodingName(TransferEncodingKind kind) {
  for (const Spelling& s : kSpellings) {
    if (s.kind == kind) return s.text;
  }
  return {};
}

TransferEncoding::TransferEncoding(TransferEncodingKind kind) : kind_(kind), text_(TransferEncodingName(kind)) {}

TransferEncoding TransferEncoding::Parse(std::string_view value) {
  TransferEncoding encoding;
  value = platform::Trim(value);
  // A blank value stays kNone, not kUnknown.
  if (value.empty()) return encoding;
  encoding.text_ = value;
  // Stands when no row matches. "X-UUE" becomes kUUEncode, yet its text stays "X-UUE" and not
  // "UUE".
  encoding.kind_ = Kind::kUnknown;
  for (const Spelling& s : kSpellings) {
    if (platform::EqualsNoCase(value, s.text)) {
      encoding.kind_ = s.kind;
      break;
    }
  }
  return encoding;
}

bool TransferEncoding::IsIdentity() const {
  // Not the opposite of IsCoded: kUnknown and the uuencode, xxencode and BinHex kinds are false in
  // both.
  return kind_ == Kind::kNone || kind_ == Kind::k7Bit || kind_ == Kind::k8Bit || kind_ == Kind::kBinary;
}

bool TransferEncoding::IsCoded() const { return kind_ == Kind::kQuotedPrintable || kind_ == Kind::kBase64; }

}  // namespace qf::mime

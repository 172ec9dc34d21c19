#pragma once

#include <string>
#include <string_view>

namespace qf::mime {

// The transfer encodings that reading and writing tell apart.
enum class TransferEncodingKind {
  kNone,             // no encoding given
  k7Bit,
  k8Bit,
  kBinary,
  kQuotedPrintable,
  kBase64,
  kUUEncode,         // "x-uuencode" and its spellings, or a uuencoded block in a text body
  kXXEncode,         // an xxencoded block in a text body
  kBinHex,           // BinHex 4.0 ("binhex40")
  kUnknown,          // any other value, kept as it came
};

// A Content-Transfer-Encoding value, parsed once: its kind, and the text that
// is written back (the value as received, blanks around it removed, or the
// usual name of a kind the program chose).
class TransferEncoding {
 public:
  TransferEncoding() = default;
  TransferEncoding(TransferEncodingKind kind);  // NOLINT: a kind stands for its usual name
  // Reads a header value, ignoring case and surrounding blanks.
  static TransferEncoding Parse(std::string_view value);

  TransferEncodingKind Kind() const { return kind_; }
  const std::string& Text() const { return text_; }
  bool Empty() const { return kind_ == TransferEncodingKind::kNone; }
  // The bytes stand for themselves: none given, 7bit, 8bit or binary.
  bool IsIdentity() const;
  // Quoted-printable or base64, the codings a whole body may be sent in.
  bool IsCoded() const;

  friend bool operator==(const TransferEncoding& e, TransferEncodingKind kind) { return e.kind_ == kind; }

 private:
  TransferEncodingKind kind_ = TransferEncodingKind::kNone;
  std::string text_;
};

// The usual name of a kind ("base64", "quoted-printable", "UUE" for a
// uuencoded block, ...); empty for kNone and kUnknown.
std::string_view TransferEncodingName(TransferEncodingKind kind);

}  // namespace qf::mime

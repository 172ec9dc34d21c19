#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf::message {

// Converts header text between a message charset and local text (UTF-8).
class HeaderCoder {
 public:
  virtual ~HeaderCoder();
  virtual bool AcceptsCharset(std::string_view charset) const;
  // Bytes in `charset` to local text.
  virtual std::string DecodeToLocal(std::string_view charset, std::string_view bytes) const;
  // Local text to bytes in `charset`; false when the text holds characters the
  // charset lacks or is no valid local text (`bytes` is then unspecified).
  virtual bool EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const;
};

// US-ASCII, ISO-8859-*, windows-*, KOI8-* and GB2312, converted with iconv;
// a charset iconv does not know passes its bytes unchanged.
class HeaderCoderPlain : public HeaderCoder {
 public:
  bool AcceptsCharset(std::string_view charset) const override;
  std::string DecodeToLocal(std::string_view charset, std::string_view bytes) const override;
  bool EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const override;
};

// ISO-2022-JP, through Shift_JIS.
class HeaderCoder2022JP : public HeaderCoder {
 public:
  bool AcceptsCharset(std::string_view charset) const override;
  std::string DecodeToLocal(std::string_view charset, std::string_view bytes) const override;
  bool EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const override;
};

// UTF-8: checked for well-formedness (malformed input decodes to empty text).
class HeaderCoderUTF8 : public HeaderCoder {
 public:
  bool AcceptsCharset(std::string_view charset) const override;
  std::string DecodeToLocal(std::string_view charset, std::string_view bytes) const override;
  bool EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const override;
};

// Any other charset iconv knows (Big5, EUC-KR, Shift_JIS, GBK, ...). Registered
// first, so the coders above are asked before it.
class HeaderCoderIconv : public HeaderCoder {
 public:
  bool AcceptsCharset(std::string_view charset) const override;
  std::string DecodeToLocal(std::string_view charset, std::string_view bytes) const override;
  bool EncodeFromLocal(std::string_view charset, std::string_view text, std::string& bytes) const override;
};

// The registered coders, in registration order.
const std::vector<const HeaderCoder*>& HeaderCoderList();
// The last registered coder that accepts the charset, or null.
const HeaderCoder* FindHeaderCoder(std::string_view charset);
// The name to look a charset label up by: the iconv name of a mail alias
// ("ks_c_5601-1987" gives "CP949"), the label itself otherwise, and empty for
// text that is no charset label at all ("=", "/").
std::string CanonicalCharsetName(std::string_view label);
// Bytes in `charset` to local text; empty text when no coder accepts the charset.
std::string CoderDecode(std::string_view charset, std::string_view bytes);
// Local text to bytes in `charset`; the text unchanged when no coder accepts
// the charset or the conversion fails.
std::string CoderEncode(std::string_view charset, std::string_view text);

// The ISO-2022-JP steps of the Japanese coder.
std::string Iso2022JpToShiftJis(std::string_view bytes);
std::string ShiftJisToIso2022Jp(std::string_view bytes);

}  // namespace qf::message

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/codec.h"

namespace qf::mime {

// Output lines of the encoder are broken once they reach this many characters.
inline constexpr std::size_t kQuotedPrintableBreakColumn = 70;

// Quoted-printable encoding, line by line (a line ends at CR LF, lone CR or lone
// LF; every output line ends with CR LF). Spaces and tabs stay except at the end
// of a line; "!" to "~" stay except "=" and a "." in column 1; everything else
// becomes "=XX". A line that reaches 70 characters gets a soft break ("=" CR LF).
// The encoder always takes everything from the source's position to its end.
class EncoderQuotedPrintable : public Encoder {
 public:
  // For binary data: only a CR LF pair is a line end; a lone CR or LF is
  // written "=0D" or "=0A", so that every byte comes back as it was.
  bool EscapeLoneLineEnds = false;

  void EncodeChunk(platform::Stream& source, platform::OutputStream& target, std::int64_t count) override;

 protected:
  void EncodeBytes(std::string_view chunk, std::string& out) override;

 private:
  // Encodes in[begin, end) of the whole input `in` (which the look-ahead at the
  // end of a line needs), carrying the output column across calls. Returns
  // where the next range starts (past a CR LF pair that straddles `end`).
  // The output goes to `out`, which has room for it; `written` tells how much.
  std::size_t EncodeRange(std::string_view in, std::size_t begin, std::size_t end, std::size_t& column, char* out,
                          std::size_t& written) const;
};

// Quoted-printable decoding, line by line (a line ends after its LF): trailing
// spaces and tabs of a line are dropped; "=XX" gives the byte, "=" before a
// line end or the end (a soft line break) gives nothing and swallows up to two
// CR/LF bytes, and any other "=" stands as it is (RFC 2045 6.7).
// The result does not depend on how the input is cut into chunks: what may
// still change with the next chunk waits for it, and FinishDecoding decodes
// what is left. Never fails.
class DecoderQuotedPrintable : public Decoder {
 public:
  void FinishDecoding() override;

 protected:
  void DecodeBytes(std::string_view chunk) override;

 private:
  // Decodes one line into out_, which goes to the target a block at a time.
  void DecodeLine(std::string_view line);
  // Decodes the complete lines of `text` and what of its unfinished end can
  // no longer change; returns how many bytes that took.
  std::size_t DecodeReady(std::string_view text);
  void Flush();
  std::string pending_;  // the unfinished end of the input
  std::string out_;      // room for decoded bytes, reused; the first used_ are not written yet
  std::size_t used_ = 0;
};


}  // namespace qf::mime

#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mime/codec.h"
#include "mime/transfer_encoding.h"
#include "platform/stream.h"

namespace qf::message_file {

// Turns the body lines of one part into its data in a target stream, decoding
// by the part's transfer encoding (base64, quoted-printable, BinHex 4.0; any
// other is copied). The line end before a boundary line is no data: for an
// attachment inside a multipart (and for binary data) a line end is written
// only between lines, and after the last one only when the message ended
// there. Text parts and whole-body parts keep a line end after every line.
// A decoding failure is kept and returned by Finish; later lines are skipped.
class PartBodyWriter {
 public:
  PartBodyWriter(platform::Stream& target, const mime::TransferEncoding& encoding, bool text_target, bool has_boundary);
  ~PartBodyWriter();

  void AddLine(std::string_view line);
  // Writes what is still held and finishes the codec; returns the first failure.
  std::exception_ptr Finish(bool end_of_message);

 private:
  enum class Codec { kNone, kBase64, kQuotedPrintable, kBinHex };

  void Emit(std::string_view line, bool line_end);
  void FlushBase64();
  template <typename F>
  void Guard(F&& step);

  platform::Stream& target_;
  Codec codec_ = Codec::kNone;
  std::unique_ptr<mime::Decoder> decoder_;
  bool binary_;
  bool ends_between_lines_;  // line ends only between lines, see above
  std::optional<std::string_view> held_;
  std::string scratch_;    // a quoted-printable line with its line end
  std::string collected_;  // BinHex text, decoded as one block at the end
  std::string pending_;    // base64 lines not decoded yet
  std::exception_ptr failure_;
  bool base64_ended_ = false;
};

}  // namespace qf::message_file

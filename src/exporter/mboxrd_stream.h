#pragma once

#include <string>

#include "platform/stream.h"

namespace qf::exporter {

// Writes a message into an mbox file in mboxrd form, passing it on to a
// target stream as it comes: CR LF line ends become LF, and a line that
// begins with "From ", ">From ", ">>From ", ... gets one more ">" (which a
// reader takes off again). `header_lines` (each ended by LF) go at the end of
// the header block, before the empty line that ends it; the message's own
// Status and X-Status lines are kept apart (see kKeptFieldPrefix). Finish
// ends the message with a line end of its own when its last line had none,
// and the empty line that parts messages.
class MboxrdStream final : public platform::OutputStream {
 public:
  explicit MboxrdStream(platform::OutputStream& target, std::string header_lines = {})
      : target_(target), header_lines_(std::move(header_lines)) {}

  void Write(const char* data, std::size_t count) override;
  using OutputStream::Write;
  void Finish();

 private:
  // The quoting and line ends of every line.
  void WriteLines(const char* data, std::size_t count);
  // A whole line of the header block, kept apart when it is a status line.
  void WriteHeaderLine();

  void Put(std::string_view bytes);
  // Decides what the held start of a line is once it can be told.
  void SettleLineStart(bool final);

  // A line ends; the header block ends with an empty line.
  void EndLine();

  platform::OutputStream& target_;
  std::string header_lines_;  // until written
  bool line_empty_ = true;
  std::string start_;        // the start of a line while it may still become "From ": ">" ... and a prefix of "From "
  bool at_line_start_ = true;
  bool pending_cr_ = false;  // a CR whose LF may come in the next write
  bool ended_with_lf_ = true;
  std::uint64_t written_ = 0;  // bytes passed on
  bool in_header_ = true;
  std::string header_line_;  // the header line being gathered
};

}  // namespace qf::exporter

#pragma once

#include <cstddef>
#include <string_view>

namespace qf::message_file {

// The line source of the message reader: walks a message held in memory and
// hands out its lines as views into it, so no line is copied and lines of any
// length are read. In message-file form (`dot_rule`) a line holding "." alone
// ends the message and a leading "." is removed from any other line; without
// it every line comes back exactly as it stands (the raw bytes of a message
// fetched from a server). Running out of bytes ends the message either way, as
// if the closing "." line had been there.
class MessageStreamIOHandler {
 public:
  MessageStreamIOHandler(std::string_view data, bool dot_rule) : data_(data), dot_rule_(dot_rule) {}

  // The next line, without its line end: LF with a CR just before it, or with
  // `crlf_only` the pair CR LF alone (a lone LF then stays inside the line).
  // False at the end of the message.
  bool DotReadLine(std::string_view& line, bool crlf_only = false);
  // Where reading stands, to come back to after looking ahead.
  std::size_t Mark() const { return position_; }
  void Restore(std::size_t mark) {
    position_ = mark;
    ended_ = false;
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
  bool dot_rule_;
  bool ended_ = false;
};

}  // namespace qf::message_file

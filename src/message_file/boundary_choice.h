#pragma once

#include <string>
#include <vector>

#include "message/message.h"

namespace qf::message_file {

// The boundary each multipart of a record is written with. The one it was
// received with stays, so that writing a message again gives the same bytes;
// a new one is drawn where there was none, where the received one is no
// usable boundary or is an enclosing multipart's as well, and where the
// content as written could hold it. A message that was received draws the
// same new boundaries every time it is written.
class BoundaryChoice {
 public:
  BoundaryChoice() = default;
  // Decides for the message (when it is a multipart) and its multipart parts.
  explicit BoundaryChoice(message::Message& record);

  // The boundary of a multipart part, or of the message itself for -1.
  const std::string& Of(int part) const;
  // True for a multipart part that is written as one, with its boundary: it
  // came with a boundary or holds parts. One that came without a boundary and
  // holds none is written as the single part it was.
  bool Holds(int part) const;

 private:
  std::vector<std::string> boundaries_;  // [0] the message's, [i + 1] part i's
  std::vector<bool> holds_;              // [i] part i's
};

}  // namespace qf::message_file

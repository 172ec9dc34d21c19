#pragma once

#include "message/message.h"

namespace qf::message_file {

// Prepares a record for writing and fills its LastGeneratedHeaders: the header
// lines as read, with the fields the record holds written again where they
// stood and the missing ones appended. Settles Encoding, the parts' transfer
// encodings and a new top boundary on BoundaryStack, and sets OnePartMime.
void BuildHeaders(message::Message& record);

}  // namespace qf::message_file

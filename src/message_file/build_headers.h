#pragma once

#include "message/message.h"
#include "message_file/boundary_choice.h"

namespace qf::message_file {

// Prepares a record for writing and fills its LastGeneratedHeaders: the header
// lines as read, with the fields the record holds written again where they
// stood and the missing ones appended. Settles Encoding, the parts' transfer
// encodings, the boundaries (the message's own on BoundaryStack) and OnePartMime.
void BuildHeaders(message::Message& record, BoundaryChoice& boundaries);

}  // namespace qf::message_file

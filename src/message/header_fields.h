#pragma once

#include <string>
#include <vector>

#include "message/email_address.h"
#include "platform/date_time.h"

namespace qf::message {

// The values a record interprets out of its header lines, kept as they were
// when the record was built from received lines. The writer compares each
// field with what the record holds now: a field that still holds it is
// written as the line it was received as, with its sender's spelling,
// folding and time zone; only a changed field is written anew.
struct HeaderFields {
  std::string Subject, Organization, References;
  EmailAddressList FromList, Recipients, CCList, BccList, ReplyTo;
  EmailAddressItem Sender, ReceiptRecipient;
  std::vector<std::string> NewsGroups;
  platform::DateTime Date = 0;
  int Priority = 2;  // mpNormal
};

}  // namespace qf::message

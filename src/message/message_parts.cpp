/*
 * Keeps the parts of a message in order, together with the attachment encoder in use and totals
 * that hold only as of the last TallyParts call.
 */
#include "message/message_parts.h"

#include <algorithm>

#include "mime/message_encoder.h"

namespace qf::message {

MessageParts::MessageParts(Message* owner) : owner_(owner) { SetAttachmentEncoding("MIME"); }

void MessageParts::SetAttachmentEncoding(const std::string& name) {
  // The lookup throws for an unknown name, so doing it first leaves the old encoder and name
  // paired.
  encoder_info_ = &mime::FindMessageEncoder(name);
  attachment_encoding_ = name;
}

void MessageParts::Remove(const MessagePart& part) {
  const auto at = std::find_if(parts_.begin(), parts_.end(), [&](const auto& p) { return p.get() == &part; });
  if (at != parts_.end()) parts_.erase(at);
}

void MessageParts::TallyParts() {
  AttachmentTotal = TextPartTotal = RelatedPartTotal = 0;
  for (const auto& part : parts_) {
    if (!part->ContentID().empty()) ++RelatedPartTotal;
    if (part->PartType() == mptText) ++TextPartTotal;
    if (part->PartType() == mptAttachment) ++AttachmentTotal;
  }
}

}  // namespace qf::message

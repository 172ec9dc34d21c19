#pragma once

#include <memory>
#include <string>
#include <vector>

#include "message/message_part.h"

namespace qf::mime {
class MessageEncoderInfo;
}

namespace qf::message {

class Message;

// The parts of a message, in order; owns them.
class MessageParts {
 public:
  explicit MessageParts(Message* owner = nullptr);
  MessageParts(const MessageParts&) = delete;
  MessageParts& operator=(const MessageParts&) = delete;

  int AttachmentTotal = 0;
  int TextPartTotal = 0;
  int RelatedPartTotal = 0;

  const std::string& AttachmentEncoding() const { return attachment_encoding_; }
  // Looks the encoder up by name (throws for an unknown one) and keeps both.
  void SetAttachmentEncoding(const std::string& name);
  const mime::MessageEncoderInfo& EncoderInfo() const { return *encoder_info_; }

  // Counts text parts, attachments and parts with a Content-ID.
  void TallyParts();

  std::size_t Count() const { return parts_.size(); }
  MessagePart& operator[](std::size_t i) { return *parts_[i]; }
  const MessagePart& operator[](std::size_t i) const { return *parts_[i]; }
  // Adds a part made for this collection and returns it.
  template <typename P>
  P& Add(std::unique_ptr<P> part) {
    P& added = *part;
    parts_.push_back(std::move(part));
    return added;
  }
  void Clear() { parts_.clear(); }
  // Frees `part` and takes it out of the list; later parts move up by one.
  void Remove(const MessagePart& part);

  Message* Owner() const { return owner_; }

 private:
  Message* owner_;
  std::string attachment_encoding_;
  const mime::MessageEncoderInfo* encoder_info_ = nullptr;
  std::vector<std::unique_ptr<MessagePart>> parts_;
};

}  // namespace qf::message

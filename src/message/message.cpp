/*
 * Sets a message to its starting state and keeps its linked fields in step. The constructor and
 * Reset share one path, which clears the header fields and then the body. Around it stand setters
 * that normalise what they store, and the step that chooses the object for a new attachment part.
 */
#include "message/message.h"

#include "message/attachment_file.h"

namespace qf::message {

Message::Message() : MessageParts(this) { Reset(); }

void Message::SetEncoding(MessageEncoding encoding) {
  encoding_ = encoding;
  SetAttachmentEncoding(encoding == MessageEncoding::meMIME ? "MIME" : "UUE");
}

EmailAddressItem& Message::From() {
  if (FromList.Empty()) FromList.Add();
  return FromList[0];
}

void Message::SetFrom(const EmailAddressItem& from) { From() = from; }

void Message::SetUseNowForDate(bool use_now) {
  // Without this test, passing false would overwrite a Date already set with the current time.
  if (use_now == UseNowForDate()) return;
  Date = use_now ? 0 : platform::Now();
}

// Stops at one character, so "/tmp//" is stored as "/tmp" while the root "/" stays.
void Message::SetAttachmentTempDirectory(std::string_view directory) {
  if (directory == attachment_temp_directory_) return;
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  attachment_temp_directory_ = directory;
}

void Message::Reset() {
  ResetHeaderFields();
  ResetBody();
}

void Message::ResetHeaderFields() {
  CCList.Clear();
  BccList.Clear();
  Date = 0;
  FromList.Clear();
  NewsGroups.clear();
  Organization.clear();
  References.clear();
  ReplyTo.Clear();
  Subject.clear();
  Recipients.Clear();
  Priority = mpNormal;
  ReceiptRecipient.SetText("");
  ContentType.clear();
  CharSet.clear();
  ContentTransferEncoding = {};
  ContentDisposition.clear();
  Sender.SetText("");
  Headers.Clear();
  ReceivedFields = {};
  ExtraHeaders.Clear();
  BoundaryStack.Clear();
  Flags = 0;
  message_id_.clear();
  UID.clear();
  InternalDate = 0;
  LastGeneratedHeaders.Clear();
  // Assigned directly, because SetEncoding would also switch AttachmentEncoding to "UUE".
  encoding_ = MessageEncoding::meDefault;
  ConvertPreamble = true;
  SavingToFile = false;
  OnePartMime = false;
}

void Message::ResetBody() {
  MessageParts.Clear();
  Body.clear();
  Epilogue.clear();
}

bool Message::IsBodyBlank() const {
  for (const std::string& line : Body) {
    if (line.find_first_not_of(" \t\r\n") != std::string::npos) return false;
  }
  return true;
}

Attachment& Message::CreateAttachmentPart(const std::vector<std::string>& part_headers) {
  std::unique_ptr<Attachment> attachment;
  if (OnCreateAttachment) OnCreateAttachment(*this, part_headers, attachment);
  // When no handler is set, or it leaves the pointer empty, the file-backed part below is used.
  if (attachment) return MessageParts.Add(std::move(attachment));
  return MessageParts.Add(std::make_unique<AttachmentFile>(&MessageParts));
}

std::string Message::EnsureAngleBrackets(std::string_view text) {
  if (text.empty()) return {};
  std::string result;
  // Each end is tested by itself: "id@host" gets both brackets, "<id@host" only the closing one.
  if (text.front() != '<') result += '<';
  result.append(text);
  if (text.back() != '>') result += '>';
  return result;
}

}  // namespace qf::message

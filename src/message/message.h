#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/transfer_encoding.h"
#include "message/email_address.h"
#include "message/header_fields.h"
#include "message/header_list.h"
#include "message/message_flags.h"
#include "message/message_parts.h"
#include "message/mime_boundary_stack.h"
#include "platform/date_time.h"
#include "platform/stream.h"

namespace qf::message {

class Attachment;

enum MessagePriority : std::uint8_t { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum class MessageEncoding { meDefault, meMIME, mePlainText };

// One Internet message in memory: the header lines as received, the fields
// interpreted from them, the body lines of a plain message and the MIME parts.
// Owns everything it holds; assigning a list or an address copies it.
// Attachments up to this size stay in memory unless a message says otherwise.
inline constexpr std::size_t kDefaultAttachmentMemoryLimit = std::size_t{1} << 20;

class Message {
 public:
  // Lets the owner change the header charset choice (letter "B" or "Q", charset name).
  using InitializeIsoEvent = std::function<void(char& header_encoding, std::string& charset)>;
  // Lets the owner supply the attachment for a new attachment part (leave it
  // empty to decline). The record takes it into MessageParts like any other part.
  using CreateAttachmentEvent = std::function<void(Message& message,
                                                   const std::vector<std::string>& headers,
                                                   std::unique_ptr<Attachment>& attachment)>;

  Message();
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  // Interpreted header fields.
  std::vector<std::string> Body;
  // Lines after the closing boundary of a multipart message, which no part holds.
  std::vector<std::string> Epilogue;
  EmailAddressList BccList, CCList, Recipients, ReplyTo, FromList;
  EmailAddressItem Sender, ReceiptRecipient;
  std::string CharSet, ContentType, ContentDisposition;
  mime::TransferEncoding ContentTransferEncoding;
  platform::DateTime Date = 0;
  HeaderList ExtraHeaders;
  std::vector<std::string> NewsGroups;
  bool NoEncode = false;
  bool NoDecode = false;
  std::string Organization, References, Subject;
  MessagePriority Priority = mpNormal;  // any 8-bit value may stand here
  HeaderList LastGeneratedHeaders;
  bool ConvertPreamble = true;
  bool ExceptionOnBlockedAttachments = false;
  // Attachments up to this many bytes are kept in memory; larger ones go to
  // a temporary file (0: every one does).
  std::size_t AttachmentMemoryLimit = kDefaultAttachmentMemoryLimit;
  InitializeIsoEvent OnInitializeISO;
  CreateAttachmentEvent OnCreateAttachment;

  // The header lines exactly as received.
  HeaderList Headers;
  // What the interpreted fields held when InterpretHeaders filled them.
  HeaderFields ReceivedFields;
  std::string UID;
  MessageFlags Flags = 0;
  // When the server received the message, in seconds since 1970 UTC; 0 when unknown.
  std::int64_t InternalDate = 0;
  MIMEBoundaryStack BoundaryStack;
  bool SavingToFile = false;
  bool OnePartMime = false;

  const std::string& AttachmentEncoding() const { return MessageParts.AttachmentEncoding(); }
  // Throws when no attachment encoder has that name.
  void SetAttachmentEncoding(const std::string& name) { MessageParts.SetAttachmentEncoding(name); }
  MessageEncoding Encoding() const { return encoding_; }
  // Also sets AttachmentEncoding: "MIME" for meMIME, "UUE" otherwise.
  void SetEncoding(MessageEncoding encoding);
  // The first sender; an empty one is added when FromList is empty.
  EmailAddressItem& From();
  void SetFrom(const EmailAddressItem& from);
  const std::string& MessageId() const { return message_id_; }
  void SetMessageId(std::string_view id) { message_id_ = EnsureAngleBrackets(id); }
  const std::string& InReplyTo() const { return in_reply_to_; }
  void SetInReplyTo(std::string_view id) { in_reply_to_ = EnsureAngleBrackets(id); }
  // True exactly when Date is 0; setting false puts the current time into Date.
  bool UseNowForDate() const { return Date == 0; }
  void SetUseNowForDate(bool use_now);
  const std::string& AttachmentTempDirectory() const { return attachment_temp_directory_; }
  // Stored without a trailing "/".
  void SetAttachmentTempDirectory(std::string_view directory);

  void Reset();
  // Empties every interpreted field, the header lists and the boundary stack;
  // keeps InReplyTo, AttachmentTempDirectory, NoEncode, NoDecode,
  // ExceptionOnBlockedAttachments, AttachmentEncoding and the events.
  void ResetHeaderFields();
  // Frees every part and empties Body.
  void ResetBody();
  // True when Body holds nothing but spaces, tabs and line ends.
  bool IsBodyBlank() const;
  // The attachment for a new attachment part, added to MessageParts: the one
  // OnCreateAttachment supplies, or a new file-backed part.
  Attachment& CreateAttachmentPart(const std::vector<std::string>& part_headers);

  // Fills the interpreted fields from Headers.
  void InterpretHeaders();
  // The letter ("B"/"Q") and charset for encoded words written into headers.
  void ChooseHeaderCharset(char& header_encoding, std::string& charset) const;

  // Empty text stays empty; otherwise the text gets a leading "<" and a
  // trailing ">" where it lacks them.
  static std::string EnsureAngleBrackets(std::string_view text);

  qf::message::MessageParts MessageParts;

 private:
  MessageEncoding encoding_ = MessageEncoding::meDefault;
  std::string message_id_;
  std::string in_reply_to_;
  std::string attachment_temp_directory_;
};

}  // namespace qf::message

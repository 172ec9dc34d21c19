#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "message/message.h"

namespace qf::imap {

// What a batch of the list pass says of one message.
struct ListedMessage {
  std::int64_t Index = 0;
  std::int64_t Size = -1;   // RFC822.SIZE; -1 when the answer held none
  std::uint32_t UID = 0;    // 0 when the answer held none
  bool Answered = false;    // false: the reply left the message out
  std::string Failure;      // why the message could not be listed; empty when it was
  const std::string* Header = nullptr;  // its header's bytes (empty when none), valid during the call
};
using ListedMessageCallback = std::function<void(const ListedMessage& message)>;

// How much of each message's header a list asks for: all of it, its Date
// field alone (BODY.PEEK[HEADER.FIELDS (DATE)]), or nothing (UID and size only).
enum class ListedHeader { kWhole, kDate, kNone };

// A message that the export pass fetches by its UID, with the index and size
// the list pass saw it under.
struct MessageRef {
  std::int64_t Index = 0;
  std::uint32_t UID = 0;
  std::int64_t Size = -1;  // -1: not known
};

// How much of a fetched message is read into its record: all of it, or its
// header alone (what a comparison by header fields needs).
enum class RecordDepth { kWhole, kHeaderOnly };

// One message of a whole-message batch: read into `record` (with UID and
// Flags) from `text`, its bytes as the server sent them, or `error` says why
// not (`text` then is empty). The record and the text are reused for the
// next message; a caller that keeps the bytes moves them out of `text`.
using FetchedMessageCallback = std::function<void(const MessageRef& message, message::Message& record,
                                                  std::string& text, const std::string& error)>;

class ImapReply;

// Why a reply brought no message text: the server's refusal, or, when it said
// OK, that the text was missing.
std::string NoMessageReason(const ImapReply& reply);
// Why a list left a message out: the server's refusal, or, when it said OK,
// that its answer did not speak of the message.
std::string NotListedReason(const ImapReply& reply);

// The message set of ascending numbers or UIDs, with ranges: "1:5,7,9:12".
std::string MessageSet(const std::vector<std::uint32_t>& numbers);

}  // namespace qf::imap

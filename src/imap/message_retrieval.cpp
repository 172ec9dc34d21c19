// ImapClient: fetching one message's size, header or whole text.
#include <exception>

#include "imap/imap_client.h"
#include "imap/imap_work_helper.h"
#include "message_file/message_client.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

std::string FetchCommand(const std::string& number, std::string_view item) {
  return "FETCH " + number + " (" + std::string(item) + ")";
}

// True when a FETCH item came as a string rather than a literal or NIL.
bool IsQuotedItem(const std::string& line, const ImapLineStruct& record) {
  return record.LiteralSize < 0 && !platform::EqualsNoCase(record.ItemValue, "NIL") &&
         line.find('"') != std::string::npos;
}

}  // namespace

std::int64_t ImapClient::FetchMessageSize(std::int64_t n) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  const std::string number = std::to_string(n);
  if (SendCommand(NewTag(), FetchCommand(number, "RFC822.SIZE"), {"FETCH"}) != "OK") return -1;
  // Other messages' FETCH lines (flag changes made elsewhere) may come first.
  for (const std::string& line : LastReply().Text) {
    if (ParseFetchLine(line, "FETCH", {"RFC822.SIZE"}, LineStruct) && LineStruct.SequenceNumber == number) {
      return platform::StrToUInt32Digits(LineStruct.ItemValue);
    }
  }
  return -1;
}

void ImapClient::ReadReportedLiteral(std::string& out, std::int64_t size) {
  out.clear();
  work_.BeginWork(WorkMode::wmRead, size);
  try {
    ReadLiteral(out, static_cast<std::size_t>(size));
  } catch (...) {
    work_.EndWork(WorkMode::wmRead);
    throw;
  }
  work_.EndWork(WorkMode::wmRead);
}

bool ImapClient::FinishFetchReply(const std::string& line, const WordList& expected) {
  CompleteLine(line);
  return ReadReply(CurrentTag(), expected, false) == "OK";
}

void ImapClient::TakeLateFlags(std::string_view number) {
  ImapLineStruct late;
  for (const std::string& line : LastReply().Text) {
    if (!ParseFetchLine(line, "FETCH", {"FLAGS", "UID"}, late) || late.SequenceNumber != number) continue;
    if (!late.UID.empty()) LineStruct.UID = late.UID;
    if (line.find("FLAGS") != std::string::npos) LineStruct.Flags = late.Flags;
  }
}

bool ImapClient::FetchMessageHeader(std::int64_t n, message::Message& message) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  const std::string number = std::to_string(n);
  WriteCommand(NewTag(), FetchCommand(number, "RFC822.HEADER"));
  return FinishReplyOrAbandon([&] { return ReadHeaderReply(number, message); });
}

bool ImapClient::ReadHeaderReply(const std::string& number, message::Message& message) {
  const WordList expected = {"FETCH"};
  if (ReadReply(CurrentTag(), expected, true, number) != "OK" || LastReply().Text.empty()) return false;
  const std::string line = LastReply().Text.front();
  if (!ReplyInProgress()) return false;  // the completion came without the data
  if (!ParseFetchLine(line, "FETCH", {"RFC822.HEADER"}, LineStruct)) {
    FinishFetchReply(line, expected);
    return false;
  }
  std::string header;
  if (LineStruct.LiteralSize > 0) {
    ReadReportedLiteral(header, LineStruct.LiteralSize);
    ParseFetchTrailer(ReadLine(), LineStruct);
  } else if (IsQuotedItem(line, LineStruct)) {
    header = LineStruct.ItemValue;
  } else {
    FinishFetchReply(line, expected);
    return false;
  }
  message.Reset();
  message.Headers.Lines = message_file::SplitTextLines(header);  // the closing blank line stays, empty
  message.InterpretHeaders();
  return ReadReply(CurrentTag(), expected, false) == "OK";
}

bool ImapClient::FetchMessage(std::int64_t n, message::Message& message) {
  CheckMessageNumber(n);
  CheckConnectionState({ConnectionState::Selected});
  const std::string number = std::to_string(n);
  WriteCommand(NewTag(), FetchCommand(number, "RFC822"));
  return FinishReplyOrAbandon([&] { return ReadMessageReply(number, message); });
}

bool ImapClient::ReadMessageReply(const std::string& number, message::Message& message) {
  const WordList expected = {"FETCH", "UID"};
  if (ReadReply(CurrentTag(), expected, true, number) != "OK" || LastReply().Text.empty()) return false;
  if (!ReplyInProgress()) return false;  // the completion came without the data
  const std::string line = LastReply().Text.front();
  if (!ParseFetchLine(line, "FETCH", {}, LineStruct)) {
    FinishFetchReply(line, expected);
    return false;
  }
  message.Reset();
  std::exception_ptr read_error;
  const auto read = [&](std::string_view data) {
    message.NoDecode = false;
    try {
      // The raw lines go to the reader as they are: the same record as dot-stuffing
      // them and reading them back, without a second copy of the message.
      message_file::MessageClient().ReadMessageFromMemory(message, data, false, false);
    } catch (const std::exception&) {
      read_error = std::current_exception();
    }
  };
  if (LineStruct.LiteralSize > 0) {
    {
      ImapWorkHelper relay(*this);
      ReadReportedLiteral(literal_, LineStruct.LiteralSize);
    }
    read(literal_);
  } else if (IsQuotedItem(line, LineStruct)) {
    read(LineStruct.ItemValue);
  }
  // After a literal (even an empty one) the response goes on on a line of its
  // own; a line without one was complete.
  if (LineStruct.LiteralSize >= 0) ParseFetchTrailer(ReadLine(), LineStruct);
  const bool ok = ReadReply(CurrentTag(), expected, false) == "OK";
  TakeLateFlags(number);
  if (read_error) std::rethrow_exception(read_error);
  if (!ok) return false;
  message.UID = LineStruct.UID;
  message.Flags = LineStruct.Flags;
  return true;
}

}  // namespace qf::imap

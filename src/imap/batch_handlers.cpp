/*
 * Reads one fetched message's text into the reused record and calls back exactly once, with an
 * error text if reading threw.
 */
#include "imap/batch_handlers.h"

#include "message_file/message_reader.h"

namespace qf::imap {

void WholeMessages::HandOn(FetchEntry& entry) {
  std::string error;
  record_.Reset();
  record_.NoDecode = false;
  try {
    message_file::ReadMessageFromMemory(record_, text_, false, depth_ == RecordDepth::kHeaderOnly);
    record_.UID = std::to_string(entry.UID);
    record_.Flags = entry.Has(FetchEntry::kFlags) ? entry.Flags : 0;
    record_.InternalDate = entry.InternalDate;
  } catch (const std::exception& e) {
    error = e.what();  // this message only: the reply goes on
  }
  // Outside the try, so an exception from the callback is not mistaken for a reading error.
  each_(Ref(entry), record_, text_, error);
}

}  // namespace qf::imap

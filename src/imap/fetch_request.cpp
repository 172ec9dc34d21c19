/*
 * Builds the FETCH command text and supplies the sinks' default behaviour, where Begin and End do
 * nothing.
 */
#include "imap/fetch_request.h"

#include <algorithm>

namespace qf::imap {
std::string FetchRequest::Command() const {
  std::string command = ByUID ? "UID FETCH " : "FETCH ";
  command += Set;
  command += " (";
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) command += ' ';
    command += Items[i];
  }
  command += ')';
  return command;
}

FetchSink::~FetchSink() = default;
void FetchSink::Begin(std::uint64_t) {}
void FetchSink::End() {}

void MemorySink::Begin(std::uint64_t size) {
  out_.clear();
  // The limit is applied before the cast, so a huge announced size is cut down rather than
  // wrapped.
  out_.reserve(static_cast<std::size_t>(std::min(size, ReserveLimit)));
}

FetchHandler::~FetchHandler() = default;

}  // namespace qf::imap

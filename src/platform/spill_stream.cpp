/*
 * Starts in memory and, before a write would pass the limit, copies content and position into a
 * file that serves the stream from then on.
 */
#include "platform/spill_stream.h"

namespace qf::platform {

SpillStream::SpillStream(std::size_t memory_limit, FileOpener open_file)
    : limit_(memory_limit), open_file_(std::move(open_file)) {
  if (limit_ == 0) Spill();
}

void SpillStream::Write(const char* data, std::size_t count) {
  if (!file_ && memory_.Position() + count > limit_) Spill();
  Current().Write(data, count);
}

void SpillStream::Spill() {
  std::unique_ptr<FileStream> file = open_file_();
  const std::uint64_t position = memory_.Position();
  file->Write(memory_.Data());
  file->Seek(position);
  // Switched only after the copy succeeded: if opening or writing throws, the memory stream stays
  // current with its data intact.
  file_ = std::move(file);
  memory_.TakeData();  // its memory goes now
}

}  // namespace qf::platform

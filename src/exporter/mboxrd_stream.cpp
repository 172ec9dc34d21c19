/*
 * Converts a message that arrives in pieces of any size. Write gathers header lines whole, so that
 * status fields can be recognised, and hands everything to WriteLines, which holds back a line's
 * start until SettleLineStart can tell whether it needs quoting. Output goes through Put, whose
 * byte count and last-byte state tell Finish how to close the message. Finish has to follow the
 * last Write, since a header line, line start or CR may still be held.
 */
#include "exporter/mboxrd_stream.h"

#include <cstring>

#include "exporter/mbox_own_status.h"

namespace qf::exporter {
namespace {

constexpr std::string_view kFrom = "From ";

// What `start` (">" ... then the start of "From ") can still become: a
// quoted line (true, complete), nothing of the kind (false), or undecided.
enum class LineStart { kQuote, kPlain, kOpen };

// ">>From " is kQuote and ">Fra" is kPlain, while ">>Fro", or arrows alone, stays kOpen because
// the next byte may decide it.
LineStart Classify(std::string_view start) {
  const std::size_t arrows = start.find_first_not_of('>');
  if (arrows == std::string_view::npos) return LineStart::kOpen;
  const std::string_view rest = start.substr(arrows);
  if (rest.size() >= kFrom.size()) return rest.substr(0, kFrom.size()) == kFrom ? LineStart::kQuote : LineStart::kPlain;
  return kFrom.substr(0, rest.size()) == rest ? LineStart::kOpen : LineStart::kPlain;
}

}  // namespace

void MboxrdStream::Put(std::string_view bytes) {
  if (bytes.empty()) return;
  target_.Write(bytes.data(), bytes.size());
  written_ += bytes.size();
  ended_with_lf_ = bytes.back() == '\n';
}

void MboxrdStream::EndLine() {
  // Only the first empty line gets the extra header lines, as they are cleared once written.
  if (line_empty_ && !header_lines_.empty()) {
    Put(header_lines_);
    header_lines_.clear();
  }
  Put("\n");
  at_line_start_ = true;
  line_empty_ = true;
}

void MboxrdStream::SettleLineStart(bool final) {
  const LineStart kind = Classify(start_);
  // With `final` no more bytes can join the start, so an open one such as ">Fro" goes out
  // unquoted.
  if (kind == LineStart::kOpen && !final) return;
  if (kind == LineStart::kQuote) Put(">");
  Put(start_);
  line_empty_ = line_empty_ && start_.empty();
  start_.clear();
  at_line_start_ = false;
}

void MboxrdStream::Write(const char* data, std::size_t count) {
  std::size_t i = 0;
  while (in_header_ && i < count) {
    const char* lf = static_cast<const char*>(std::memchr(data + i, '\n', count - i));
    const std::size_t end = lf == nullptr ? count : static_cast<std::size_t>(lf - data) + 1;
    header_line_.append(data + i, end - i);
    i = end;
    if (lf != nullptr) WriteHeaderLine();
  }
  if (i < count) WriteLines(data + i, count - i);
}

void MboxrdStream::WriteHeaderLine() {
  // An empty line ends the header block.
  if (header_line_ == "\n" || header_line_ == "\r\n") in_header_ = false;
  // Sent through WriteLines rather than Put, so that the line-start state moves past the prefix
  // before the field follows.
  if (in_header_ && StatusFieldPrefixes(header_line_)) WriteLines(kKeptFieldPrefix.data(), kKeptFieldPrefix.size());
  WriteLines(header_line_.data(), header_line_.size());
  header_line_.clear();
}

void MboxrdStream::WriteLines(const char* data, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char c = data[i];
    // The CR may have come in an earlier call. Only one directly before LF is dropped: "a\r\r\n"
    // becomes "a\r\n".
    if (pending_cr_) {
      pending_cr_ = false;
      if (c != '\n') {  // a lone CR is a byte of the line
        if (at_line_start_) SettleLineStart(true);
        Put("\r");
        line_empty_ = false;
      }
    }
    if (c == '\r') {
      pending_cr_ = true;
      continue;
    }
    if (c == '\n') {
      if (at_line_start_) SettleLineStart(true);
      EndLine();
      continue;
    }
    if (at_line_start_) {
      start_ += c;
      SettleLineStart(false);
      continue;
    }
    // The rest of the line up to its next CR or LF goes in one piece.
    std::size_t end = i + 1;
    while (end < count && data[end] != '\r' && data[end] != '\n') ++end;
    Put(std::string_view(data + i, end - i));
    line_empty_ = false;
    i = end - 1;
  }
}

void MboxrdStream::Finish() {
  if (!header_line_.empty()) WriteHeaderLine();
  if (pending_cr_) {
    pending_cr_ = false;
    if (at_line_start_) SettleLineStart(true);
    Put("\r");
    line_empty_ = false;
  }
  if (at_line_start_ && !start_.empty()) SettleLineStart(true);
  // ended_with_lf_ starts out true, so the count is what gives a message without any bytes its
  // line end.
  if (!ended_with_lf_ || written_ == 0) EndLine();
  if (!header_lines_.empty()) {
    // The message ended inside its header block.
    Put(header_lines_);
    header_lines_.clear();
  }
  Put("\n");
}

}  // namespace qf::exporter

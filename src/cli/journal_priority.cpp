/*
 * Works out whether an output stream ends in the systemd journal, by comparing its device and
 * inode with the pair in JOURNAL_STREAM, and picks the matching "<N>" prefix for a line.
 */
#include "cli/journal_priority.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace qf::cli {
namespace {

// True when the stream's descriptor is the one JOURNAL_STREAM ("device:inode") names.
bool GoesToJournal(std::FILE* stream) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  unsigned long long device = 0, inode = 0;
  if (std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat info {};
  if (::fstat(::fileno(stream), &info) != 0) return false;
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

}  // namespace

std::string_view JournalPrefix(std::FILE* stream, LinePriority priority) {
  // Both answers are computed at the first call and kept, so a later redirection of stdout or
  // stderr goes unnoticed; another stream is checked anew at each call.
  static const bool out = GoesToJournal(stdout);
  static const bool err = GoesToJournal(stderr);
  if (!(stream == stdout ? out : stream == stderr ? err : GoesToJournal(stream))) return {};
  switch (priority) {
    case LinePriority::kError:
      return "<3>";
    case LinePriority::kWarning:
      return "<4>";
    case LinePriority::kInfo:
      return "<6>";
  }
  return {};
}

}  // namespace qf::cli

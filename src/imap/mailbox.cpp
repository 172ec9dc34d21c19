/*
 * Picks the facts of a mailbox selection out of the server's reply, one line per call. Each
 * keyword is searched for on its own anywhere in the line, so one line may set several fields, and
 * a field whose keyword is absent keeps its value. The caller therefore resets the MailBox before
 * the first line.
 */
#include "imap/mailbox.h"

#include "imap/reply_parsers.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

using platform::Trim;

// The text between `key` and the first "]" after it, trimmed.
std::string_view CodeValue(std::string_view line, std::size_t key_at, std::string_view key) {
  const std::size_t start = key_at + key.size();
  const std::size_t close = line.find(']', start);
  // Without a closing bracket the value runs to the end of the line.
  return Trim(line.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start));
}

// The text between the first "(" and the first ")" of the line.
std::string_view Parenthesised(std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = line.find(')', open + 1);
  return line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

// A response code's number; 0 when it is none within 32 bits.
std::uint32_t CodeNumber(std::string_view line, std::size_t key_at, std::string_view key) {
  // Unlike the counts, an unreadable number here does not throw.
  return platform::ReadUInt32Digits(CodeValue(line, key_at, key)).value_or(0);
}

}  // namespace

std::string ReadSelectionLine(std::string_view line, MailBox& mailbox) {
  std::size_t at;
  if ((at = line.find("EXISTS")) != std::string_view::npos) {
    // The count stands before its keyword: "23 EXISTS" gives 23.
    mailbox.MessageCount = platform::StrToInt(Trim(line.substr(0, at)));
  }
  if ((at = line.find("RECENT")) != std::string_view::npos) {
    mailbox.RecentCount = platform::StrToInt(Trim(line.substr(0, at)));
  }
  if ((at = line.find("[UIDVALIDITY")) != std::string_view::npos) {
    mailbox.UIDValidity = CodeNumber(line, at, "[UIDVALIDITY");
  }
  if ((at = line.find("[UIDNEXT")) != std::string_view::npos) {
    mailbox.UIDNext = CodeNumber(line, at, "[UIDNEXT");
  }
  // "[PERMANENTFLAGS" contains "FLAGS" too; without this test the permanent set would also
  // overwrite Flags.
  const bool permanent = line.find("[PERMANENTFLAGS") != std::string_view::npos;
  if (!permanent && line.find("FLAGS") != std::string_view::npos) {
    mailbox.Flags = ParseFlags(Parenthesised(line));
  }
  if (permanent) mailbox.PermanentFlags = ParseFlags(Parenthesised(line));
  if ((at = line.find("[UNSEEN")) != std::string_view::npos) {
    mailbox.FirstUnseen = platform::StrToInt(CodeValue(line, at, "[UNSEEN"));
  }
  if (line.find("[READ-") != std::string_view::npos) {
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    const std::string_view code =
        close == std::string_view::npos || close < open ? line.substr(open) : line.substr(open, close - open + 1);
    // Only an exact [READ-WRITE] grants writing; another code, or one cut off before its bracket,
    // leaves the mailbox read-only.
    mailbox.ReadOnly = !platform::EqualsNoCase(Trim(code), "[READ-WRITE]");
  }
  if ((at = line.find("[ALERT]")) != std::string_view::npos) {
    // Skips the 7 characters of "[ALERT]"; the text is returned because firing the event is the
    // caller's part.
    return std::string(Trim(line.substr(at + 7)));
  }
  return {};
}

}  // namespace qf::imap

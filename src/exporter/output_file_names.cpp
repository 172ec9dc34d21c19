#include "exporter/output_file_names.h"

#include <algorithm>
#include <cctype>

#include "exporter/file_names.h"
#include "message/internet_date.h"
#include "platform/file_stream.h"
#include "platform/iso_date_time.h"
#include "platform/utf8.h"

namespace qf::exporter {
namespace {

using message::Message;

// The first address of a list, or empty.
std::string FirstAddress(const message::EmailAddressList& list) { return list.Empty() ? std::string() : list[0].Address; }

std::string FlagLetters(message::MessageFlags flags) {
  static constexpr struct {
    message::MessageFlag flag;
    char letter;
  } kLetters[] = {{message::flAnswered, 'A'}, {message::flFlagged, 'F'}, {message::flDeleted, 'R'},
                  {message::flDraft, 'D'},    {message::flSeen, 'S'},    {message::flRecent, 'N'}};
  std::string letters;
  for (const auto& l : kLetters) {
    if (flags & message::FlagBit(l.flag)) letters += l.letter;
  }
  return letters;
}

// The date as 2025-11-01 and the time as 19-30-00: names that sort by date.
std::string IsoDate(platform::DateTime date) { return platform::FormatIsoDateTime(date).substr(0, 10); }

std::string IsoTime(platform::DateTime date) {
  std::string time = platform::FormatIsoDateTime(date).substr(11);
  std::replace(time.begin(), time.end(), ':', '-');
  return time;
}

// The byte length of the first `characters` UTF-8 characters of `text`.
std::size_t BytesOfCharacters(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < characters && at < text.size(); ++n) at += platform::Utf8CharLength(text, at);
  return at;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += platform::Utf8CharLength(text, at)) ++n;
  return n;
}

// `text` cut at a character boundary so that `tail_bytes` more fit in a name.
std::string CutToBytes(const std::string& text, std::size_t tail_bytes) {
  const std::size_t room = kMaxFileNameBytes > tail_bytes ? kMaxFileNameBytes - tail_bytes : 0;
  std::size_t keep = text.size();
  while (keep > room) {
    do --keep;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80);
  }
  return text.substr(0, keep);
}

// How far back from MaxFileNameLength a cut looks for a word break.
constexpr std::size_t kWordBreakReach = 20;

bool IsWordBreak(unsigned char c) { return c < 0x80 && (std::isspace(c) || std::ispunct(c)); }

// Where an overlong name is cut: after MaxFileNameLength characters, or at the
// last blank or punctuation within the last kWordBreakReach of them, so that
// no word is cut in two when a break is near.
std::size_t CutPosition(std::string_view name) {
  const std::size_t limit = BytesOfCharacters(name, MaxFileNameLength);
  const std::size_t earliest = BytesOfCharacters(name, MaxFileNameLength - kWordBreakReach);
  if (limit >= name.size()) return limit;
  for (std::size_t at = limit; at > earliest; --at) {
    if (!IsWordBreak(static_cast<unsigned char>(name[at]))) continue;  // bytes within a character are >= 0x80
    std::size_t cut = at;
    while (cut > earliest && std::isspace(static_cast<unsigned char>(name[cut - 1]))) --cut;
    return cut;
  }
  return limit;
}

// Cuts an overlong name to MaxFileNameLength characters (at a word break when
// one is near) and the byte limit, never inside a character, putting
// `extension` back at its end.
std::string CutToLength(const std::string& name, std::string_view extension) {
  if (CharacterCount(name) <= MaxFileNameLength && name.size() <= kMaxFileNameBytes) return name;
  return CutToBytes(name.substr(0, CutPosition(name)), extension.size()) + std::string(extension);
}

}  // namespace

std::string_view FileNameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_of("\\:", dot) != std::string_view::npos) return {};
  return name.substr(dot);
}

platform::DateTime MessageDate(const Message& record) {
  std::string text = record.Headers.HeaderValue("Date");
  if (text.empty() || message::ParseDateTimeText(text) == 0) return 0;
  return record.Date;
}

FileNameBuilder::FileNameBuilder(std::string pattern, LocaleFormats locale, std::uint64_t seed)
    : pattern_(std::move(pattern)), locale_(std::move(locale)), random_(seed) {}

void FileNameBuilder::ReplaceVariable(std::string& built, std::string_view name, std::string_view value) {
  const std::string token = "%" + std::string(name) + "%";
  const std::string replacement = value.empty() ? std::string("-") : std::string(value);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = built.find(token); at != std::string::npos; at = built.find(token, from)) {
    result.append(built, from, at - from).append(replacement);
    from = at + token.size();
  }
  result.append(built, from);
  built = std::move(result);
}

std::string FileNameBuilder::BuildFileName(const Message& record, std::int64_t index) {
  const platform::DateTime date = MessageDate(record);
  const auto when = [&](DateTimeFormat format) { return FormatDateTime(locale_, date, format); };
  std::string name = pattern_;
  ReplaceVariable(name, "INDEX", std::to_string(index));
  ReplaceVariable(name, "MSGID", record.MessageId());
  ReplaceVariable(name, "RANDOM", std::to_string(std::uniform_int_distribution<int>(1, 9998)(random_)));
  ReplaceVariable(name, "UID", record.UID);
  ReplaceVariable(name, "CHARSET", record.CharSet);
  ReplaceVariable(name, "FROM", FirstAddress(record.FromList));
  ReplaceVariable(name, "SUBJECT", record.Subject);
  ReplaceVariable(name, "PRIORITY", std::to_string(static_cast<int>(record.Priority)));
  ReplaceVariable(name, "TO", FirstAddress(record.Recipients));
  ReplaceVariable(name, "CC", FirstAddress(record.CCList));
  ReplaceVariable(name, "BCC", FirstAddress(record.BccList));
  ReplaceVariable(name, "LDATE", when(DateTimeFormat::LongDate));
  ReplaceVariable(name, "SDATE", when(DateTimeFormat::ShortDate));
  ReplaceVariable(name, "LTIME", when(DateTimeFormat::LongTime));
  ReplaceVariable(name, "STIME", when(DateTimeFormat::ShortTime));
  ReplaceVariable(name, "FLAGS", FlagLetters(record.Flags));
  ReplaceVariable(name, "ISODATE", IsoDate(date));
  ReplaceVariable(name, "ISOTIME", IsoTime(date));
  const std::string_view extension = FileNameExtension(pattern_);
  name = ReplaceInvalidFileChars(CutToLength(name, extension));
  // "." and ".." name directories, and an empty name none: a stranger's subject
  // must not stop the export.
  if (name.empty() || name == "." || name == "..") name = "-" + std::string(extension);
  return name;
}

std::string ClaimUniqueFileName(const std::string& directory, const std::string& name,
                                const std::function<bool(const std::string& path)>& claim) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string_view extension = FileNameExtension(name);
  const std::string base = name.substr(0, name.size() - extension.size());
  for (std::uint64_t n = 1;; ++n) {
    const std::string tail = (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + std::string(extension);
    const std::string candidate = dir + CutToBytes(base, tail.size()) + tail;
    // A file or a directory of that name: try the next number.
    if (claim(candidate)) return candidate;
  }
}

std::string MakeUniqueFileName(const std::string& directory, const std::string& name) {
  return ClaimUniqueFileName(directory, name, platform::CreateNewFile);
}

}  // namespace qf::exporter

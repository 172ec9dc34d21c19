#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "exporter/format_text.h"
#include "message/message.h"

namespace qf::exporter {

// Longest built file name in characters before its extension is put back.
inline constexpr std::size_t MaxFileNameLength = 100;
// Longest file name in bytes that file systems accept.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The extension of a name or pattern: from its last dot on, dot included,
// unless a backslash or colon follows that dot; otherwise empty.
std::string_view FileNameExtension(std::string_view name);

// Builds the file names of exported messages from a pattern whose variables
// (%INDEX%, %SUBJECT%, %SDATE%, ...) take values from the message record.
class FileNameBuilder {
 public:
  FileNameBuilder(std::string pattern, LocaleFormats locale, std::uint64_t seed);

  // The name (without directory) for the message with index `index`: the
  // variables replaced in their fixed order (then %ISODATE% and %ISOTIME%),
  // cut to MaxFileNameLength characters, at a word break when one is within
  // the last 20, and to 255 bytes (keeping the pattern's extension), characters no
  // name may hold replaced by "-". A name that would be empty, "." or ".." is
  // "-" with the pattern's extension.
  std::string BuildFileName(const message::Message& record, std::int64_t index);
  // Replaces every "%name%" in `built` with `value`, or "-" when it is empty.
  static void ReplaceVariable(std::string& built, std::string_view name, std::string_view value);

 private:
  std::string pattern_;
  LocaleFormats locale_;
  std::mt19937_64 random_;
};

// The date a message counts with: its Date, or 0 when it has no Date header or
// one that cannot be read (whatever the local time zone).
platform::DateTime MessageDate(const message::Message& record);

// Claims a free file name in `directory`: `name`, else "base (2).ext",
// "base (3).ext", ..., each cut (at a character) to the file system's
// 255-byte limit. `claim` takes the path and returns false when the name is
// taken; returns the path claimed.
std::string ClaimUniqueFileName(const std::string& directory, const std::string& name,
                                const std::function<bool(const std::string& path)>& claim);
// ClaimUniqueFileName creating an empty file (exclusively, so a file that
// appears meanwhile is never taken over). Throws platform::FileError when a
// file cannot be created for another reason.
std::string MakeUniqueFileName(const std::string& directory, const std::string& name);

}  // namespace qf::exporter

#include "exporter/file_names.h"

#include "platform/text.h"
#include "platform/utf8.h"

namespace qf::exporter {
namespace {

constexpr std::string_view kInvalidFileChars("\\/?*%:|\"<>\0", 11);

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

namespace {

// True for a character that shows nothing but can change how the text around
// it is shown: bidirectional controls (which can make a name show another
// extension than it has), zero-width characters and the like.
bool IsInvisibleFormatCharacter(char32_t c) {
  return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string ReplaceInvalidFileChars(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    char32_t cp = 0;
    if (!platform::NextUtf8(text, next, cp)) {
      next = at + 1;  // a stray byte stands for itself
      cp = static_cast<unsigned char>(text[at]);
    }
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    const bool invalid = control || (cp < 0x80 && kInvalidFileChars.find(static_cast<char>(cp)) != std::string_view::npos);
    if (invalid || IsInvisibleFormatCharacter(cp)) {
      result += '-';
    } else {
      result.append(text.substr(at, next - at));
    }
    at = next;
  }
  return result;
}

std::string FolderToDirName(std::string_view name) {
  if (name.size() > 5 && platform::StartsWithNoCase(name, "inbox") && !IsAsciiLetter(name[5])) {
    name.remove_prefix(5 + platform::Utf8CharLength(name, 5));  // the separator is one character
  }
  std::string dir = ReplaceInvalidFileChars(name);
  // Never ".", ".." or hidden: the name stays one directory of its own.
  if (dir.empty() || dir.front() == '.') dir.insert(0, "-");
  return dir;
}

}  // namespace qf::exporter

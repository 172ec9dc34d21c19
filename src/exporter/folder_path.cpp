/*
 * Maps a folder name to a relative path and back. FolderPath splits the name at the delimiter,
 * turns each piece into one path component with EscapeLevel and joins them with "/";
 * FolderFromPath splits at "/" and runs each component through UnescapeLevel. The two level
 * functions mirror each other, so a change to the escapes in one needs its match in the other.
 */
#include "exporter/folder_path.h"

#include <vector>

#include "platform/digest.h"
#include "platform/utf8.h"

namespace qf::exporter {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(unsigned char byte, std::string& out) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Control bytes, the separator, the escape itself, and what other systems'
// file names cannot hold.
bool UnsafeAscii(unsigned char c) {
  static constexpr std::string_view kUnsafe = "/%\\:*?\"<>|";
  return c < 0x20 || c == 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos;
}

// C1 controls and characters that show nothing but change how a name reads.
bool Invisible(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
}

// Where to cut an escaped level to at most `limit` bytes: never inside a
// %XX escape or a UTF-8 character.
std::size_t CutPoint(std::string_view escaped, std::size_t limit) {
  // Steps by whole units: with a limit of 182, an escape that starts at byte 181 would end at 184,
  // so the cut falls at 181.
  std::size_t at = 0;
  while (at < escaped.size()) {
    const std::size_t length = escaped[at] == '%' ? 3 : platform::Utf8CharLength(escaped, at);
    if (at + length > limit) break;
    at += length;
  }
  return at;
}

std::string EscapeLevel(std::string_view level) {
  if (level.empty()) return "%";
  std::string out;
  const bool reserved = level == "cur" || level == "new" || level == "tmp";
  for (std::size_t at = 0; at < level.size();) {
    const auto c = static_cast<unsigned char>(level[at]);
    // Changing the first byte is enough to set a reserved name apart: "cur" becomes "%63ur", while
    // "current" stays as it is.
    if ((at == 0 && (c == '.' || reserved)) || UnsafeAscii(c)) {
      AppendEscaped(c, out);
      ++at;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    std::size_t next = at;
    char32_t cp = 0;
    if (!platform::NextUtf8(level, next, cp) || Invisible(cp)) {
      // When the decoder did not advance, one byte is escaped and the loop tries again at the
      // next; otherwise the whole sequence is, so U+200B becomes "%E2%80%8B".
      const std::size_t end = next == at ? at + 1 : next;
      for (; at < end; ++at) AppendEscaped(static_cast<unsigned char>(level[at]), out);
      continue;
    }
    out.append(level.substr(at, next - at));
    at = next;
  }
  if (out.size() <= kMaxLevelBytes) return out;
  // At most 182 bytes are kept, which leaves 18 for the mark and the hash. As "~" is no
  // hexadecimal digit, UnescapeLevel refuses "%~", and no level written in full can contain it.
  return out.substr(0, CutPoint(out, kMaxLevelBytes - 18)) + "%~" + platform::Fnv1aHex(level);
}

// Upper case only, as AppendEscaped writes it: "%2e" is refused.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> UnescapeLevel(std::string_view text) {
  if (text == "%") return std::string();
  std::string level;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      level += text[at];
      continue;
    }
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[at + 1]);
    const int low = HexValue(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    level += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return level;
}

}  // namespace

std::string FolderPath(std::string_view folder, char delimiter) {
  std::string path;
  for (;;) {
    const std::size_t end = delimiter == '\0' ? std::string_view::npos : folder.find(delimiter);
    path += EscapeLevel(folder.substr(0, end));
    if (end == std::string_view::npos) return path;
    path += '/';
    folder.remove_prefix(end + 1);
  }
}

std::optional<std::string> FolderFromPath(std::string_view path, char delimiter) {
  std::string folder;
  for (;;) {
    const std::size_t end = path.find('/');
    const std::optional<std::string> level = UnescapeLevel(path.substr(0, end));
    if (!level) return std::nullopt;
    folder += *level;
    if (end == std::string_view::npos) return folder;
    // Without a delimiter FolderPath writes a single level, so a second one cannot have come from
    // it.
    if (delimiter == '\0') return std::nullopt;
    folder += delimiter;
    path.remove_prefix(end + 1);
  }
}

}  // namespace qf::exporter

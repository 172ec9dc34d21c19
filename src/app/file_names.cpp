#include "app/file_names.h"

#include "platform/text.h"

namespace qf::app {
namespace {

constexpr std::string_view kInvalidFileChars("\\/?*%:|\"<>\0", 11);

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes of the UTF-8 character that starts at `at` (1 for a stray byte).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
  return length;
}

}  // namespace

std::string ReplaceInvalidFileChars(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (kInvalidFileChars.find(c) != std::string_view::npos) c = '-';
  }
  return result;
}

std::string FolderToDirName(std::string_view name) {
  if (name.size() > 5 && platform::StartsWithNoCase(name, "inbox") && !IsAsciiLetter(name[5])) {
    name.remove_prefix(5 + CharacterLength(name, 5));  // the separator is one character
  }
  return ReplaceInvalidFileChars(name);
}

}  // namespace qf::app

/*
 * Turns a mail folder's name into a single directory name: the inbox prefix goes first, then
 * forbidden characters are replaced.
 */
#include "app/file_names.h"

#include "platform/text.h"
#include "platform/utf8.h"

namespace qf::app {
namespace {

// The length is given because the last of the 11 characters is NUL, which would otherwise end the
// literal.
constexpr std::string_view kInvalidFileChars("\\/?*%:|\"<>\0", 11);

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string ReplaceInvalidFileChars(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (kInvalidFileChars.find(c) != std::string_view::npos) c = '-';
  }
  return result;
}

std::string FolderToDirName(std::string_view name) {
  // "INBOX" alone and "Inboxes" stay whole: one has no sixth character, the other has a letter
  // there.
  if (name.size() > 5 && platform::StartsWithNoCase(name, "inbox") && !IsAsciiLetter(name[5])) {
    name.remove_prefix(5 + platform::Utf8CharLength(name, 5));  // the separator is one character
  }
  return ReplaceInvalidFileChars(name);
}

}  // namespace qf::app

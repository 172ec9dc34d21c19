/*
 * Turns the locale in the environment into the charset and encoding letter for header text. The
 * locale is mapped to a numeric index, the index to a charset name, and ChooseHeaderCharset hands
 * out name and letter together. The index ties the steps: each one CharsetIndexForLocale returns
 * needs a row in kCharsetNames, or the name comes out empty.
 */
#include "message/header_charset.h"

#include <cstdlib>

#include "message/message.h"
#include "platform/text.h"

namespace qf::message {
namespace {

struct CharsetEntry {
  int index;
  const char* name;
};

// The entries of the charset name table that are used.
constexpr CharsetEntry kCharsetNames[] = {
    {777, "GB2312"}, {779, "Big5"}, {64, "ISO-2022-JP"}, {61, "csEUCKR"},
    {628, "KOI8-R"}, {781, "windows-1251"}, {kLatin1CharsetIndex, "ISO-8859-1"},
};

// The locale that names the user's language: LC_ALL, then LC_CTYPE, then LANG.
std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to empty text counts as unset, so the next one is tried.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

int CharsetIndexForLocale(std::string_view locale) {
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  std::string_view territory;
  if (const std::size_t sep = locale.find_first_of("_-"); sep != std::string_view::npos) {
    territory = locale.substr(sep + 1);
    // "zh_TW.UTF-8" leaves "TW", but "zh-Hans-CN" leaves "Hans-CN", which is why the script is
    // matched as a prefix below.
    territory = territory.substr(0, territory.find_first_of(".@"));
  }
  if (platform::EqualsNoCase(language, "zh")) {
    const bool simplified = platform::EqualsNoCase(territory, "CN") || platform::EqualsNoCase(territory, "SG") ||
                            platform::StartsWithNoCase(territory, "Hans");
    return simplified ? 777 : 779;
  }
  if (platform::EqualsNoCase(language, "ja")) return 64;
  if (platform::EqualsNoCase(language, "ko")) return 61;
  if (platform::EqualsNoCase(language, "ru")) return 628;
  if (platform::EqualsNoCase(language, "uk")) return 781;
  return kLatin1CharsetIndex;
}

int DefaultCharsetIndex() {
  // Worked out on the first call and kept, so later changes to the environment have no effect.
  static const int index = CharsetIndexForLocale(UserLocale());
  return index;
}

std::string CharsetName(int index) {
  for (const CharsetEntry& entry : kCharsetNames) {
    if (entry.index == index) return entry.name;
  }
  return {};
}

void Message::ChooseHeaderCharset(char& header_encoding, std::string& charset) const {
  header_encoding = 'B';
  const int index = DefaultCharsetIndex();
  charset = CharsetName(index);
  if (index == kLatin1CharsetIndex) header_encoding = 'Q';
  // The handler runs last, when both defaults are already set.
  if (OnInitializeISO) OnInitializeISO(header_encoding, charset);
}

}  // namespace qf::message

#pragma once

#include <string>
#include <string_view>

namespace qf::message {

// Index into the charset name table of the charset that header text is
// written in, chosen from the user's locale as read at program start.
int DefaultCharsetIndex();
// The index for a locale name such as "zh_TW.UTF-8" or "ru_RU".
int CharsetIndexForLocale(std::string_view locale);
// The charset name of an index; only the seven indexes DefaultCharsetIndex
// gives have a name here, others give empty text.
std::string CharsetName(int index);
// The index whose words are written with "Q" rather than "B".
inline constexpr int kLatin1CharsetIndex = 223;

}  // namespace qf::message

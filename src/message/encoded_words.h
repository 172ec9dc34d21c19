#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "message/email_address.h"

namespace qf::message {

// Characters that make a display name need quoting or encoding in an address.
inline constexpr std::string_view kAddressSpecials = "()[]<>:;.,@\\\"";
// Longest encoded word, from "=?" to "?=" (RFC 2047 section 2).
inline constexpr std::size_t kMaxEncodedWordLength = 75;

// An encoded word found in a header value.
struct EncodedWord {
  std::string_view charset;
  std::string_view encoding;
  std::string_view text;
  std::size_t end;  // the position after its closing "?="
};

// The encoded word starting at `start` and ending before `limit`, if there is one.
std::optional<EncodedWord> SplitEncodedWord(std::string_view value, std::size_t start, std::size_t limit);

// The bytes of an encoded word's text for the encoding "Q", "B" or "8"; none
// for any other encoding. Malformed contents decode leniently.
std::optional<std::string> DecodeEncodedWordText(std::string_view encoding, std::string_view text);

// The value with every encoded word that stands as a blank-separated item
// replaced by its text in local form (empty for an unknown charset or
// encoding); blanks between two adjacent encoded words go, NULs are removed.
std::string DecodeHeaderText(std::string_view value);

// The value with the words that need it written as encoded words of at most
// 75 characters. Text that the charset cannot hold is written in UTF-8 with
// "B" instead; a run is only broken between characters.
std::string EncodeHeaderText(std::string_view text, std::string_view specials, char letter,
                             std::string_view charset);
// 'Name <address>' with the name quoted or encoded; with name_from_address
// an empty Name is first set to the Address.
std::string EncodeAddressItem(EmailAddressItem& item, char letter, std::string_view charset,
                              bool name_from_address);
std::string EncodeAddressList(EmailAddressList& list, char letter, std::string_view charset,
                              bool name_from_address);

}  // namespace qf::message

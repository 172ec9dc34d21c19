#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qf::platform {

// Text that is not a whole number in range. Not a kind of Error: conversion
// errors are the platform's own. The message is "'TEXT' is not a valid integer value".
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(std::string_view text);
};

// A decimal whole number: an optional sign and at least one digit, nothing else.
// Throws ConvertError for anything else and for values out of range.
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
// A number sent by a peer as plain decimal digits (no sign, no blanks) that fits
// 32 bits unsigned, such as an IMAP literal size or a message size. Throws
// ConvertError for anything else.
std::uint32_t StrToUInt32Digits(std::string_view text);
// The same, without throwing: none for anything else.
std::optional<std::uint32_t> ReadUInt32Digits(std::string_view text);
// True when `text` is one or more decimal digits and nothing else.
bool IsPlainDigits(std::string_view text);

}  // namespace qf::platform

/*
 * Turns decimal text into integers digit by digit, refusing a value before the accumulator can
 * overflow. StrToInt narrows the result of StrToInt64, and StrToUInt32Digits wraps
 * ReadUInt32Digits, throwing where that returns nothing.
 */
#include "platform/convert.h"

#include <limits>

namespace qf::platform {

ConvertError::ConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}

std::int64_t StrToInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw ConvertError(text);
  // Accumulate as a negative number so that the minimum value fits too.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw ConvertError(text);
    const int digit = c - '0';
    // The division truncates toward zero and so gives the lowest value that can still take this
    // digit. At -922337203685477580 a digit 8 lands exactly on the minimum, while a 9 moves the
    // bound to -922337203685477579 and throws.
    if (value < (kMin + digit) / 10) throw ConvertError(text);
    value = value * 10 - digit;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so "9223372036854775808" is out of range without a
    // minus sign.
    if (value == kMin) throw ConvertError(text);
    value = -value;
  }
  return value;
}

std::int32_t StrToInt(std::string_view text) {
  const std::int64_t value = StrToInt64(text);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw ConvertError(text);
  }
  return static_cast<std::int32_t>(value);
}

bool IsPlainDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::uint32_t StrToUInt32Digits(std::string_view text) {
  const std::optional<std::uint32_t> value = ReadUInt32Digits(text);
  if (!value) throw ConvertError(text);
  return *value;
}

std::optional<std::uint32_t> ReadUInt32Digits(std::string_view text) {
  if (!IsPlainDigits(text)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace qf::platform

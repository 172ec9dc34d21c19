#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qf::app {

// The locale's conventions that the window's texts use.
struct LocaleFormats {
  char DecimalSeparator = '.';
  // The desktop's current locale.
  static LocaleFormats System();
};

using FormatArg = std::variant<long long, double, std::string>;

// printf-style formatting of %d, %s, %f (with flags, width and precision) and
// %%, where a number with decimals takes the locale's decimal separator. An
// argument of the wrong kind, or a missing one, is written as nothing.
std::string FormatWith(const LocaleFormats& locale, std::string_view format,
                       const std::vector<FormatArg>& args);

template <typename T>
FormatArg ToFormatArg(const T& value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<long long>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else {
    return std::string(value);
  }
}

template <typename... Args>
std::string Format(const LocaleFormats& locale, std::string_view format, const Args&... args) {
  return FormatWith(locale, format, {ToFormatArg(args)...});
}

}  // namespace qf::app

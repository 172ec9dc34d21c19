#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/date_time.h"

namespace qf::exporter {

// The locale's conventions that the window's texts and file names use. Date
// and time formats are Qt format strings; Name picks the language of month and
// day names.
struct LocaleFormats {
  char DecimalSeparator = '.';
  std::string Name = "C";
  std::string ShortDateFormat = "dd/MM/yyyy";
  std::string LongDateFormat = "dddd, d MMMM yyyy";
  std::string ShortTimeFormat = "HH:mm";
  std::string LongTimeFormat = "HH:mm:ss";
  // The desktop's current locale.
  static LocaleFormats System();
};

enum class DateTimeFormat { ShortDate, LongDate, ShortTime, LongTime };

// A date-time (local day count) in one of the locale's formats.
std::string FormatDateTime(const LocaleFormats& locale, platform::DateTime value, DateTimeFormat format);
// The short date, a blank and the long time; the time is left out when hours,
// minutes and seconds are all 0.
std::string FormatCombinedDateTime(const LocaleFormats& locale, platform::DateTime value);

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

// An error text without its closing full stops, for a log line that puts its own.
std::string WithoutFullStops(std::string text);

}  // namespace qf::exporter

/*
 * Turns numbers, texts and date-times into text by the conventions held in a LocaleFormats.
 * FormatWith scans a format string, hands each conversion with the next argument to FormatOne and
 * copies the text between. Dates go through Qt with the stored pattern and locale name.
 * LocaleFormats::System fills the struct from the desktop; the formatting functions then read
 * their conventions from the struct they are given.
 */
#include "exporter/format_text.h"

#include <QDateTime>
#include <QLocale>
#include <cstdio>

namespace qf::exporter {
namespace {

// Formats one argument with a single printf conversion `spec` ("%1.1f").
std::string FormatOne(const std::string& spec, char conversion, const FormatArg& arg, char separator) {
  char buffer[512];
  int n = -1;
  if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
    if (const auto* v = std::get_if<long long>(&arg)) {
      // The variant holds a long long, so the closing letter gives way to "lld": "%05d" becomes
      // "%05lld". A plain %d would read an argument of the wrong type.
      n = std::snprintf(buffer, sizeof buffer, (spec.substr(0, spec.size() - 1) + "lld").c_str(), *v);
    }
  } else if (conversion == 'f') {
    const double* v = std::get_if<double>(&arg);
    const long long* i = std::get_if<long long>(&arg);
    if (v != nullptr || i != nullptr) {
      n = std::snprintf(buffer, sizeof buffer, spec.c_str(), v != nullptr ? *v : static_cast<double>(*i));
      // snprintf returns the length the full text would have had, which may pass the buffer; hence
      // the second bound.
      for (int k = 0; k < n && k < static_cast<int>(sizeof buffer); ++k) {
        if (buffer[k] == '.') buffer[k] = separator;
      }
    }
  } else if (conversion == 's') {
    if (const auto* v = std::get_if<std::string>(&arg)) {
      // A plain %s goes around the buffer, so a long text stays whole; with a width or precision
      // the result is cut at 511 bytes.
      if (spec == "%s") return *v;
      n = std::snprintf(buffer, sizeof buffer, spec.c_str(), v->c_str());
    }
  }
  // Still -1 when the argument's kind does not fit the conversion.
  if (n < 0) return {};
  return std::string(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
}

}  // namespace

LocaleFormats LocaleFormats::System() {
  LocaleFormats formats;
  const QLocale locale;
  const QString point = locale.decimalPoint();
  // The field is one char, so a decimal point that is longer or not ASCII is passed over and the
  // default "." stays.
  if (point.size() == 1 && point[0].unicode() < 0x80) formats.DecimalSeparator = static_cast<char>(point[0].unicode());
  formats.Name = locale.name().toStdString();
  formats.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat).toStdString();
  formats.LongDateFormat = locale.dateFormat(QLocale::LongFormat).toStdString();
  formats.ShortTimeFormat = locale.timeFormat(QLocale::ShortFormat).toStdString();
  formats.LongTimeFormat = locale.timeFormat(QLocale::LongFormat).toStdString();
  return formats;
}

std::string FormatDateTime(const LocaleFormats& locale, platform::DateTime value, DateTimeFormat format) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  const QDateTime moment(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second, f.millisecond));
  const std::string* pattern = nullptr;
  switch (format) {
    case DateTimeFormat::ShortDate: pattern = &locale.ShortDateFormat; break;
    case DateTimeFormat::LongDate: pattern = &locale.LongDateFormat; break;
    case DateTimeFormat::ShortTime: pattern = &locale.ShortTimeFormat; break;
    case DateTimeFormat::LongTime: pattern = &locale.LongTimeFormat; break;
  }
  return QLocale(QString::fromStdString(locale.Name)).toString(moment, QString::fromStdString(*pattern)).toStdString();
}

std::string FormatCombinedDateTime(const LocaleFormats& locale, platform::DateTime value) {
  std::string text = FormatDateTime(locale, value, DateTimeFormat::ShortDate);
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  // Milliseconds do not count: half a second after midnight still gives the date alone.
  if (f.hour != 0 || f.minute != 0 || f.second != 0) text += " " + FormatDateTime(locale, value, DateTimeFormat::LongTime);
  return text;
}

std::string FormatWith(const LocaleFormats& locale, std::string_view format,
                       const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t next_arg = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // The blank in the set ends the search early: in "100% of" it is found before the "f", so the
    // percent sign is copied as text, while "%1.1f" runs to its "f".
    const std::size_t end = format.find_first_of("dius f%", i + 1);
    if (end == std::string_view::npos || format[end] == ' ') {
      out += format[i];
      continue;
    }
    if (format[end] == '%') {
      out += '%';
    } else if (next_arg < args.size()) {
      // The argument is used up even when its kind does not fit, so the later ones keep their
      // places.
      out += FormatOne(std::string(format.substr(i, end - i + 1)), format[end], args[next_arg++],
                       locale.DecimalSeparator);
    }
    i = end;
  }
  return out;
}

// Takes off all closing stops: "failed..." gives "failed", and a text of stops alone becomes
// empty.
std::string WithoutFullStops(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace qf::exporter

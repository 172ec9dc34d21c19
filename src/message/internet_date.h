#pragma once

#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace qf::message {

using platform::DateTime;

// The local date-time of a Date header ('Tue, 15 Nov 1994 08:12:31 +0200').
// Lenient: also dates without weekday, with dashes, two-digit years, AM/PM
// and 'Mon Jan 3 10:00:00 2000'. Numeric zones only; anything else is UTC.
// An empty text gives 0; unreadable text gives the local offset itself.
// Never throws but for TimeZoneInfoError.
DateTime ParseInternetDate(std::string_view text);

// The date and time as written, without a zone. Consumes what it reads from
// `text`, leaving the rest (normally the zone); 0 when the text is unreadable.
DateTime ParseDateTimeText(std::string& text);

// The offset of a zone as a day fraction: a numeric zone of exactly four
// digits ('+0200', '-0500') or one of RFC 5322's zone names (UT, GMT, EST,
// EDT, CST, CDT, MST, MDT, PST, PDT); 0 for anything else.
DateTime ZoneOffsetFromText(std::string_view text);

// 1 (Sunday) to 7, or 0; the whole text is compared with three-letter names, ignoring case.
int WeekdayFromName(std::string_view text);
// 1 to 12, or 0, likewise.
int MonthFromName(std::string_view text);

// 'Sun, 3 Feb 2013 14:05:09 +0100', with the machine's current offset.
std::string FormatInternetDate(DateTime value, bool as_gmt);
// 'GMT' when as_gmt and the offset is 0; otherwise '+hhmm' or '-hhmm'.
std::string FormatZoneOffset(bool as_gmt, DateTime offset);

}  // namespace qf::message

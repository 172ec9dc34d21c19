/*
 * Checks how date header text becomes a local DateTime and how such a value is written back as a
 * header. A DateTime counts days, so zone offsets are fractions of a day, such as 1.0 / 24 for one
 * hour. ParseDateTimeText takes a date and time off the front of its argument without applying a
 * zone, while ParseInternetDate gives the moment in the machine's own zone. The expected values
 * therefore depend on the process's TZ, which a TimeZoneGuard sets before anything is parsed or
 * formatted.
 */
#include <gtest/gtest.h>

#include "message/internet_date.h"
#include "time_zone_guard.h"

namespace qf::message {
namespace {

using platform::EncodeDateTime;

DateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

std::string Show(DateTime value) {
  const auto f = platform::DecodeDateTime(value);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return text;
}

// A machine at UTC+1 without daylight saving time.
class InternetDateTest : public ::testing::Test {
 protected:
  // POSIX TZ values count westwards, so the minus sign in "CET-1" means one hour ahead of UTC.
  // GoogleTest builds a new fixture for each test, so the previous zone is back before the next
  // one starts.
  test::TimeZoneGuard zone_{"CET-1"};
};

// Each expected time is the written time minus its own offset plus the local hour: 08:12:31 +0200
// is 06:12:31 UTC and so 07:12:31 here. Text without a usable zone counts as UTC, which is why
// "Mon Jan 3 10:00:00 2000" gives 11:00 and "+05:30", with its colon, gives 09:12:31. A
// three-digit year is added to 1900, so 103 is 2003.
TEST_F(InternetDateTest, ParsesTheLayoutsOfRealDateHeaders) {
  const DateTime kUnreadable = 1.0 / 24;  // the local offset alone: 1899-12-30 01:00
  const struct {
    std::string text;
    DateTime local;
  } cases[] = {
      {"Tue, 15 Nov 1994 08:12:31 +0200", Local(1994, 11, 15, 7, 12, 31)},
      {"Tue,15 Nov 1994 08:12:31 +0200", Local(1994, 11, 15, 7, 12, 31)},
      {"15 Nov 94 08:12 GMT", Local(1994, 11, 15, 9, 12)},
      {"Tuesday, 15-Nov-94 08:12:31 -0500", Local(1994, 11, 15, 14, 12, 31)},
      {"Mon Jan 3 10:00:00 2000", Local(2000, 1, 3, 11)},
      {"1 Jan 79 00:00:00 +0000", Local(1979, 1, 1, 1)},  // two-digit years as RFC 5322 4.3 reads them
      {"1 Jan 49 00:00:00 +0000", Local(2049, 1, 1, 1)},
      {"1 Jan 50 00:00:00 +0000", Local(1950, 1, 1, 1)},
      {"1 Jan 103 00:00:00 +0000", Local(2003, 1, 1, 1)},
      {"3 Mar 99 14:05 EST", Local(1999, 3, 3, 20, 5)},  // obsolete zone names carry their offsets
      {"3 Mar 1999 14:05 pdt", Local(1999, 3, 3, 22, 5)},
      {"1 Jan 2000 10:00 +200 (CEST)", Local(2000, 1, 1, 11)},  // not four digits: no zone
      {"1 Jan 80 00:00:00 +0000", Local(1980, 1, 1, 1)},
      {"15 Nov 1994 08:12:31 PM +0200", Local(1994, 11, 15, 19, 12, 31)},  // the zone after PM counts
      {"15 Nov 1994 12:30:00 AM", Local(1994, 11, 15, 1, 30)},
      {"15 November 1994 08:12:31 +0200", kUnreadable},
      {"31 Feb 2000 10:00:00 +0000", kUnreadable},
      {"Mon, 14 Dec 2026 10:00:00 +0100 (CET)", Local(2026, 12, 14, 10)},
      {"Mon, 14 Dec 2026 10:00:00 EST", Local(2026, 12, 14, 16)},
      {"14 Dec 2026 10:00 -0800", Local(2026, 12, 14, 19)},
      {"Mon, 1 Feb 99 23:30:00 +0000", Local(1999, 2, 2, 0, 30)},
      {"Sat, 31 Dec 2022 23:59:59 -0100", Local(2023, 1, 1, 1, 59, 59)},
      {"Tue, 15 Nov 1994 08:12:31 +05:30", Local(1994, 11, 15, 9, 12, 31)},
      {"Thu, 01 Jan 1970 00:00:00 GMT", Local(1970, 1, 1, 1)},
      {"Thu, 29 Feb 2024 12:00:00 +0000", Local(2024, 2, 29, 13)},
      {"Wed, 29 Feb 2023 12:00:00 +0000", kUnreadable},
      {"Wed, 10 Jan 2001 25:00:00 +0000", kUnreadable},
      {"Wed, 10 Jan 2001 10:00:00 +0230", Local(2001, 1, 10, 8, 30)},
      {"10 Jan 2001 10:00:00 -0130", Local(2001, 1, 10, 12, 30)},
      {"  Wed,   10 Jan 2001 10:00:00   +0000  ", Local(2001, 1, 10, 11)},
      {"garbage", kUnreadable},
      {"31 Feb 2000 10:00:00 +0200", kUnreadable},
  };
  for (const auto& c : cases) {
    const DateTime parsed = ParseInternetDate(c.text);
    // Fractions such as 1.0 / 24 have no exact binary form, so the comparison goes through
    // SameDateTime instead of ==.
    EXPECT_TRUE(platform::SameDateTime(parsed, c.local)) << c.text << " gave " << Show(parsed);
  }
  // Empty text gives a plain 0 without the local offset, unlike the other unreadable texts, which
  // give kUnreadable.
  EXPECT_EQ(ParseInternetDate(""), 0);
}

TEST_F(InternetDateTest, UnreadableDatesStillTakeTheZoneOfTheRest) {
  // The error comes after the year, so '+0000 ...' is not what remains; a
  // zone that remains on its own is applied.
  std::string rest = "15 Nov 1994 08:12:31 +0200";
  EXPECT_TRUE(platform::SameDateTime(ParseDateTimeText(rest), Local(1994, 11, 15, 8, 12, 31)));
  // The parser removes what it has read from rest, so the caller finds the zone alone there.
  EXPECT_EQ(rest, "+0200");
  rest = "31 Feb 2000 10:00:00 +0200";
  EXPECT_EQ(ParseDateTimeText(rest), 0);
  // Day, month and year are consumed before the date is refused. What remains starts with a time,
  // so it is not a zone, and ParseInternetDate adds only the local offset for this text.
  EXPECT_EQ(rest, "10:00:00 +0200");
}

TEST_F(InternetDateTest, ZonesNamesAndFormatting) {
  EXPECT_DOUBLE_EQ(ZoneOffsetFromText("+0200"), 2.0 / 24);
  // 5 hours and 30 minutes are 5.5 hours, and the sign covers both. The comment in brackets after
  // the digits is ignored.
  EXPECT_DOUBLE_EQ(ZoneOffsetFromText("-0530 (IST)"), -5.5 / 24);
  // Zero stands for UTC as well as for a zone that cannot be read, so a caller cannot tell "GMT"
  // from "+05:30" by the result.
  EXPECT_EQ(ZoneOffsetFromText("+05:30"), 0);
  EXPECT_EQ(ZoneOffsetFromText("+2500"), 0);
  EXPECT_EQ(ZoneOffsetFromText("GMT"), 0);
  EXPECT_DOUBLE_EQ(ZoneOffsetFromText("EDT"), -4.0 / 24);
  EXPECT_EQ(ZoneOffsetFromText("+200 (CEST)"), 0);
  EXPECT_EQ(ZoneOffsetFromText("+02000"), 0);
  EXPECT_EQ(ZoneOffsetFromText("ESTX"), 0);
  EXPECT_EQ(ZoneOffsetFromText(""), 0);
  // Names must be the three-letter forms, in either case. Weekdays count from Sunday = 1 to
  // Saturday = 7, and 0 means no match, as for "Sunday" or "Sept".
  EXPECT_EQ(WeekdayFromName("sun"), 1);
  EXPECT_EQ(WeekdayFromName("SAT"), 7);
  EXPECT_EQ(WeekdayFromName("Sunday"), 0);
  EXPECT_EQ(MonthFromName("dec"), 12);
  EXPECT_EQ(MonthFromName("Sept"), 0);

  EXPECT_DOUBLE_EQ(platform::LocalUtcOffset(), 1.0 / 24);
  EXPECT_EQ(FormatInternetDate(Local(2013, 2, 3, 14, 5, 9), false), "Sun, 3 Feb 2013 14:05:09 +0100");
  // The first argument matters only for a zero offset, where it chooses "GMT" over "+0000"; -5.0 /
  // 24 is written in digits even when it is true.
  EXPECT_EQ(FormatZoneOffset(true, 0), "GMT");
  EXPECT_EQ(FormatZoneOffset(false, 0), "+0000");
  EXPECT_EQ(FormatZoneOffset(true, -5.0 / 24), "-0500");
  EXPECT_EQ(FormatZoneOffset(false, 5.75 / 24), "+0545");
}

TEST(InternetDateZoneTest, WestOfUtcAndUnreadableDates) {
  test::TimeZoneGuard zone("EST5");
  EXPECT_DOUBLE_EQ(platform::LocalUtcOffset(), -5.0 / 24);
  // An unreadable date is day 0 plus the local offset; five hours before 1899-12-30 00:00 is 19:00
  // on the day before.
  EXPECT_TRUE(platform::SameDateTime(ParseInternetDate("nonsense"), Local(1899, 12, 29, 19)));
  EXPECT_EQ(FormatInternetDate(Local(2013, 2, 3, 14, 5, 9), true), "Sun, 3 Feb 2013 14:05:09 -0500");
  // This guard saves "EST5" as the previous zone. Locals are destroyed in reverse order, so it
  // puts that back first and the outer guard then restores the zone from before the test.
  test::TimeZoneGuard utc("UTC0");
  EXPECT_EQ(FormatInternetDate(Local(2013, 2, 3, 14, 5, 9), true), "Sun, 3 Feb 2013 14:05:09 GMT");
}

}  // namespace
}  // namespace qf::message

namespace qf::message {
namespace {

// Real-world forms that used to throw or lose their time, read at UTC.
TEST(InternetDateRealWorldTest, MalformedZonesBlanksAndMeridiems) {
  // At UTC the local offset adds nothing, so the table holds UTC times: 08:12:31 +0200 is
  // 06:12:31. With a meridiem, 12:30 PM stays 12:30, 12:30 AM becomes 00:30 and 1:05PM becomes
  // 13:05.
  test::TimeZoneGuard utc("UTC0");
  const struct {
    const char* text;
    platform::CalendarFields when;
  } cases[] = {
      {"Tue, 15 Nov 1994  08:12:31 +0200", {1994, 11, 15, 6, 12, 31, 0}},
      {"Tue, 15 Nov 1994\t08:12:31 +0200", {1994, 11, 15, 6, 12, 31, 0}},
      {"Tue,  15   Nov 1994 08:12:31 GMT", {1994, 11, 15, 8, 12, 31, 0}},
      {"Fri, 1 Mar 2024 12:30:00 +0000 (AMST)", {2024, 3, 1, 12, 30, 0, 0}},
      {"Fri, 1 Mar 2024 12:30:00 PM +0000", {2024, 3, 1, 12, 30, 0, 0}},
      {"Fri, 1 Mar 2024 12:30:00 AM +0000", {2024, 3, 1, 0, 30, 0, 0}},
      {"Fri, 1 Mar 2024 1:05PM +0000", {2024, 3, 1, 13, 5, 0, 0}},
      {"1 Mar 2024 10:00:00    +1", {2024, 3, 1, 10, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(platform::SameDateTime(ParseInternetDate(c.text), platform::EncodeDateTime(c.when))) << c.text;
  }
  // Never a throw, whatever the text.
  for (const char* text : {"31 Feb 2000    +1", "1 Jan 2000 10:00 +", "1 Jan 2000 10:00 -12", ":", "  ", "\t+",
                           "Mon, 99 Foo 99999 99:99:99 +9999", "1 Jan 2000 25:61:61 +0000"}) {
    // Only the absence of an exception is checked here; the value returned for these texts is left
    // open.
    EXPECT_NO_THROW(ParseInternetDate(text)) << text;
  }
}

}  // namespace
}  // namespace qf::message

// Reading typed dates in the locale's order.
#include <gtest/gtest.h>

#include "platform/date_time_parser.h"
#include "platform/iso_date_time.h"

namespace qf::platform {
namespace {

using Order = DateOrder;

// The order follows from which of the day, month and year letters comes first; separators,
// trailing dots and the number of letters make no difference.
TEST(DateTimeParserTest, OrderComesFromTheLocalesDateFormat) {
  EXPECT_EQ(DateOrderOf("dd/MM/yyyy"), Order::DayMonthYear);
  EXPECT_EQ(DateOrderOf("dd.MM.yy"), Order::DayMonthYear);
  EXPECT_EQ(DateOrderOf("M/d/yy"), Order::MonthDayYear);
  EXPECT_EQ(DateOrderOf("yyyy/MM/dd"), Order::YearMonthDay);
  EXPECT_EQ(DateOrderOf("yy. M. d."), Order::YearMonthDay);
  EXPECT_EQ(DateOrderOf("d MMM yyyy"), Order::DayMonthYear);
}

TEST(DateTimeParserTest, DatesAndTimesThatRead) {
  // The last argument of the parser, 2025, fills in a missing year. Two-digit years land in either
  // century: 26 gives 2026 and 99 gives 1999. With AM and PM, hour 12 is the special case: 12:30
  // am becomes 0:30 and 12:30 PM stays 12:30, while 2:05 PM becomes 14:05.
  const struct {
    const char* text;
    Order order;
    CalendarFields expected;
  } cases[] = {
      {"15/12/2026", Order::DayMonthYear, {2026, 12, 15}},
      {"12/15/2026", Order::MonthDayYear, {2026, 12, 15}},
      {"2026/12/15", Order::YearMonthDay, {2026, 12, 15}},
      {"15.12.26", Order::DayMonthYear, {2026, 12, 15}},
      {"1-2-99", Order::DayMonthYear, {1999, 2, 1}},
      {"15.12.", Order::DayMonthYear, {2025, 12, 15}},  // no year: the current one
      {"12/15", Order::MonthDayYear, {2025, 12, 15}},
      {"26. 12. 15.", Order::YearMonthDay, {2026, 12, 15}},
      {"30/12/1899", Order::DayMonthYear, {1899, 12, 30}},
      {"29/2/2024", Order::DayMonthYear, {2024, 2, 29}},
      {" 15/12/2026 14:05:09 ", Order::DayMonthYear, {2026, 12, 15, 14, 5, 9}},
      {"15/12/2026 14:05", Order::DayMonthYear, {2026, 12, 15, 14, 5, 0}},
      {"12/15/2026 2:05:09 PM", Order::MonthDayYear, {2026, 12, 15, 14, 5, 9}},
      {"12/15/2026 12:30 am", Order::MonthDayYear, {2026, 12, 15, 0, 30, 0}},
      {"12/15/2026 12:30PM", Order::MonthDayYear, {2026, 12, 15, 12, 30, 0}},
  };
  for (const auto& c : cases) {
    const std::optional<DateTime> value = ParseDateTimeText(c.text, c.order, 2025);
    // ASSERT rather than EXPECT, because the value is dereferenced on the next line.
    ASSERT_TRUE(value.has_value()) << c.text;
    const CalendarFields f = DecodeDateTime(*value);
    // Compared as vectors so that a failure prints all six fields together.
    EXPECT_EQ((std::vector<int>{f.year, f.month, f.day, f.hour, f.minute, f.second}),
              (std::vector<int>{c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                c.expected.minute, c.expected.second}))
        << c.text;
  }
  // This day is the zero of the DateTime scale. The optional is what tells a valid 0.0 from a text
  // that could not be read.
  EXPECT_EQ(ParseDateTimeText("30/12/1899", Order::DayMonthYear, 2025), 0.0);
}

TEST(DateTimeParserTest, TextsThatAreNoDate) {
  // Besides impossible days (29/2/2025 is not in a leap year), this covers hours that contradict
  // their suffix (13:00 PM, 0:30 AM), an hour without minutes, and the "T" separator, which only
  // the ISO reader below accepts.
  for (const char* text : {"", " now", "now", "15", "15/12/2026/1", "31/02/2026", "29/2/2025", "13/13/2026",
                           "0/1/2026", "15/12/2026 25:00", "15/12/2026 10:60", "15/12/2026 13:00 PM",
                           "15/12/2026 0:30 AM", "15/12/2026 10", "15/12/2026 10:30 XM", "15 Dec 2026",
                           "15/12/2026T10:30", "15/12/12345", "15//12/2026", "15/12/2026 10:30:00:00"}) {
    EXPECT_FALSE(ParseDateTimeText(text, Order::DayMonthYear, 2025).has_value()) << '"' << text << '"';
  }
}

TEST(IsoDateTimeTest, ReadsRealDaysAndTimesOnly) {
  // Stricter than the typed form: the year comes first, month and day need two digits, and an hour
  // needs its minutes. Seconds may be left out and count as 0.
  const struct {
    const char* text;
    std::optional<CalendarFields> expected;
  } cases[] = {
      {"2026-03-15T08:07:06", CalendarFields{2026, 3, 15, 8, 7, 6}},
      {"2026-03-15 08:07", CalendarFields{2026, 3, 15, 8, 7}},
      {"2026-03-15", CalendarFields{2026, 3, 15}},
      {"2024-02-29", CalendarFields{2024, 2, 29}},
      {"2024-02-31", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-03-15T24:00", std::nullopt},
      {"2026-03-15T08:60", std::nullopt},
      {"2026-03-15T08", std::nullopt},
      {"2026-03-15x", std::nullopt},
      {"2026-3-15", std::nullopt},
      {"15/03/2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<DateTime> read = ParseIsoDateTime(c.text);
    ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.text;
    // For the rejected texts both optionals are empty, and neither may be dereferenced.
    if (read) {
      EXPECT_EQ(*read, EncodeDateTime(*c.expected)) << c.text;
    }
  }
}

TEST(IsoDateTimeTest, WritesWholeSecondsThatReadBack) {
  // The 900 milliseconds are cut off, not rounded: 6.9 seconds is written as 06.
  const DateTime moment = EncodeDateTime({2026, 3, 15, 8, 7, 6, 900});
  EXPECT_EQ(FormatIsoDateTime(moment), "2026-03-15T08:07:06");
  EXPECT_EQ(FormatIsoDateTime(0), "1899-12-30T00:00:00");
  // Zero has to survive the round trip as a real date and not be taken for "no date".
  EXPECT_EQ(*ParseIsoDateTime(FormatIsoDateTime(0)), 0);
}

}  // namespace
}  // namespace qf::platform

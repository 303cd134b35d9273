// DateTime and TimeSpan.
#include "tests/talvex/corlib/CorlibTest.h"

using DateTimeTest = CorlibTest;

namespace
{
    // Takes the date by value so that callers can pass a temporary, while ToString still gets an
    // address. An empty format selects the default layout.
    std::string Text(TalvexDateTime value, const char* format)
    {
        return TalvexStringToUtf8(TalvexDateTime_ToString(&value, TalvexStringNew(format)));
    }
}

TEST_F(DateTimeTest, CalendarFieldsAndArithmetic)
{
    TalvexDateTime leap = TalvexDateTime_New(2024, 2, 29, 13, 5, 9, 250);
    EXPECT_EQ(TalvexDateTime_get_Year(&leap), 2024);
    EXPECT_EQ(TalvexDateTime_get_Month(&leap), 2);
    EXPECT_EQ(TalvexDateTime_get_Day(&leap), 29);
    EXPECT_EQ(TalvexDateTime_get_Hour(&leap), 13);
    EXPECT_EQ(TalvexDateTime_get_Minute(&leap), 5);
    EXPECT_EQ(TalvexDateTime_get_Second(&leap), 9);
    EXPECT_EQ(TalvexDateTime_get_Millisecond(&leap), 250);
    // 31 days of January plus 29 of February make 60, so the leap day itself is counted.
    EXPECT_EQ(TalvexDateTime_get_DayOfYear(&leap), 60);
    EXPECT_EQ(TalvexDateTime_get_DayOfWeek(&leap), kTalvexThursday);
    // Ticks count from midnight of 1 January of year 1, so this date is the zero point and the
    // earliest one that can be held. The AddDays check at the end of this test steps below it.
    TalvexDateTime first = TalvexDateTime_New(1, 1, 1);
    EXPECT_EQ(TalvexDateTime_get_Ticks(&first), 0);
    EXPECT_EQ(TalvexDateTime_get_DayOfWeek(&first), kTalvexMonday);

    TalvexDateTime nextYear = TalvexDateTime_AddYears(&leap, 1);
    EXPECT_EQ(TalvexDateTime_get_Day(&nextYear), 28);              // no 29 February in 2025
    TalvexDateTime endOfMonth = TalvexDateTime_New(2023, 1, 31);
    // A day the target month lacks is pulled back to that month's last day, so 31 January plus one
    // month is 28 February, not 3 March.
    TalvexDateTime february = TalvexDateTime_AddMonths(&endOfMonth, 1);
    EXPECT_EQ(TalvexDateTime_get_Day(&february), 28);
    // Going back 13 months crosses two year boundaries: 12 months lead from January 2023 to
    // January 2022, and one more to December 2021.
    TalvexDateTime back = TalvexDateTime_AddMonths(&endOfMonth, -13);
    EXPECT_EQ(TalvexDateTime_get_Year(&back), 2021);
    EXPECT_EQ(TalvexDateTime_get_Month(&back), 12);
    // The fraction of a day is kept: 1.5 days are 36 hours, which the subtraction must give back.
    TalvexDateTime later = TalvexDateTime_AddDays(&leap, 1.5);
    TalvexTimeSpan span = TalvexDateTime_Subtract(&later, leap);
    EXPECT_DOUBLE_EQ(TalvexTimeSpan_get_TotalHours(&span), 36.0);
    TalvexDateTime date = TalvexDateTime_get_Date(&leap);
    EXPECT_EQ(TalvexDateTime_get_Hour(&date), 0);
    EXPECT_EQ(TalvexDateTime_Compare(leap, later), -1);

    // Each call steps just outside or far beyond a limit: 2023 has no 29 February, hours end at
    // 23, years at 9999, nothing precedes the first tick, and 2024 plus 8000 years is 10024.
    EXPECT_EQ(RaisedClass([] { TalvexDateTime_New(2023, 2, 29); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([] { TalvexDateTime_New(2023, 1, 1, 24, 0, 0); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([] { TalvexDateTime_New(10000, 1, 1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexDateTime_AddDays(&first, -1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexDateTime_AddYears(&leap, 8000); }), "System.ArgumentOutOfRangeException");
}

TEST_F(DateTimeTest, FormatsAndParsesInvariantText)
{
    TalvexDateTime value = TalvexDateTime_New(2026, 3, 7, 9, 4, 5, 67);
    struct Case { const char* format; const char* text; };
    // A single letter names a standard layout, and longer text is read as a pattern. Quoted text
    // is copied as it stands, and a backslash does the same for one character: the C++ literal
    // "hh\\h" is the pattern hh\h, which prints "09h".
    const Case cases[] = {
        { "", "03/07/2026 09:04:05" }, { "d", "03/07/2026" }, { "D", "Saturday, 07 March 2026" },
        { "s", "2026-03-07T09:04:05" }, { "T", "09:04:05" }, { "yyyyMMdd", "20260307" },
        { "yyyy/MM/dd", "2026/03/07" }, { "M/d/yy h:mm tt", "3/7/26 9:04 AM" }, { "HH:mm:ss.fff", "09:04:05.067" },
        { "ddd, MMM d", "Sat, Mar 7" }, { "'Day' d", "Day 7" }, { "hh\\h", "09h" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Text(value, c.format), c.text);
    }
    // A lone letter that names no standard layout is an error, not text to copy.
    EXPECT_EQ(RaisedClass([&] { Text(value, "Q"); }), "System.FormatException");
    EXPECT_EQ(RaisedBy([&] { Text(value, "yyyy 'open"); }), "System.FormatException: Cannot find a matching quote character for the character '''.");

    TalvexDateTime parsed = TalvexDateTime_Parse(S("03/07/2026 09:04:05"));
    // The parsed text carries no milliseconds, so the result is earlier than value by exactly its
    // 67 milliseconds.
    EXPECT_EQ(TalvexDateTime_get_Ticks(&parsed), TalvexDateTime_get_Ticks(&value) - 67 * kTalvexTicksPerMillisecond);
    // Spaces around the text are ignored, and the seven fraction digits reach down to single
    // ticks, so here the whole value comes back.
    TalvexDateTime iso = TalvexDateTime_Parse(S(" 2026-03-07T09:04:05.0670000 "));
    EXPECT_EQ(TalvexDateTime_get_Ticks(&iso), TalvexDateTime_get_Ticks(&value));
    TalvexDateTime dateOnly = TalvexDateTime_Parse(S("2026-03-07"));
    EXPECT_EQ(TalvexDateTime_get_Hour(&dateOnly), 0);
    // Besides the empty text and the plain word, the list has a day and a month out of range, an
    // hour of 25, and an hour without minutes. "13/01/2026" fails because the month comes first.
    // Parse must raise for the same texts for which TryParse returns false.
    for (const char* bad : { "", "2026-02-30", "13/01/2026", "2026-03-07 25:00", "yesterday", "03/07/2026 9" })
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RaisedClass([&] { TalvexDateTime_Parse(S(bad)); }), "System.FormatException");
        TalvexDateTime result;
        EXPECT_FALSE(TalvexDateTime_TryParse(S(bad), result));
    }
    // Format items and boxed dates use the same texts.
    EXPECT_EQ(U(TalvexString_Format(S("{0:yyyy-MM-dd}"), TalvexBox(value))), "2026-03-07");
    EXPECT_TRUE(TalvexObject_Equals(TalvexBox(value), TalvexBox(TalvexDateTime_New(TalvexDateTime_get_Ticks(&value)))));
}

TEST_F(DateTimeTest, NowIsLocalAndCloseToUtcNow)
{
    TalvexDateTime now = TalvexDateTime_get_Now();
    TalvexDateTime utc = TalvexDateTime_get_UtcNow();
    EXPECT_EQ(TalvexDateTime_get_Kind(&now), kTalvexDateTimeLocal);
    EXPECT_EQ(TalvexDateTime_get_Kind(&utc), kTalvexDateTimeUtc);
    // Converting back to UTC removes the machine's time zone from the comparison. The two clocks
    // are read one after the other, so the test allows 5 seconds instead of asking for equality.
    TalvexDateTime back = TalvexDateTime_ToUniversalTime(&now);
    TalvexTimeSpan difference = TalvexDateTime_Subtract(&back, utc);
    EXPECT_LT(std::abs(TalvexTimeSpan_get_TotalSeconds(&difference)), 5.0);
    EXPECT_GE(TalvexDateTime_get_Year(&now), 2024);
}

// A host's own calendar replaces the system's for UtcNow and Now; a value it cannot hold, or
// no calendar, reads the system's.
namespace
{
// Seconds since the start of 1970 in UTC. The callback reads this variable on each call, so a test
// can move the clock without installing it again.
double s_HostCalendarSeconds = 0;
double HostCalendar() { return s_HostCalendarSeconds; }
} // namespace

TEST_F(DateTimeTest, AHostCalendarReplacesTheSystemClock)
{
    TalvexSetCalendarClock(&HostCalendar);
    s_HostCalendarSeconds = 86400.0 * 365 + 1.5;  // 1971-01-01 00:00:01.5 UTC
    TalvexDateTime utc = TalvexDateTime_get_UtcNow();
    EXPECT_EQ(1971, TalvexDateTime_get_Year(&utc));
    EXPECT_EQ(1, TalvexDateTime_get_Second(&utc));
    EXPECT_EQ(500, TalvexDateTime_get_Millisecond(&utc));
    TalvexDateTime now = TalvexDateTime_get_Now();
    TalvexDateTime back = TalvexDateTime_ToUniversalTime(&now);
    // The ticks can be compared exactly because the host's clock stands still between the two
    // reads.
    EXPECT_EQ(TalvexDateTime_get_Ticks(&utc), TalvexDateTime_get_Ticks(&back));
    s_HostCalendarSeconds = -1.0;
    TalvexDateTime fallback = TalvexDateTime_get_UtcNow();
    EXPECT_GE(TalvexDateTime_get_Year(&fallback), 2024);
    // The clock stays installed beyond this test unless it is taken out here. The checks above are
    // EXPECT, not ASSERT, so a failing one still lets the test reach this line.
    TalvexSetCalendarClock(nullptr);
    TalvexDateTime system = TalvexDateTime_get_UtcNow();
    EXPECT_GE(TalvexDateTime_get_Year(&system), 2024);
}

TEST_F(DateTimeTest, TimeSpansPrintTheirPartsAndRefuseOverflow)
{
    TalvexTimeSpan span = TalvexTimeSpan_New(1, 2, 3, 4, 5);
    // The fraction is printed in ticks, seven digits of 100 nanoseconds: 5 milliseconds are 50000
    // ticks, hence ".0050000". The day part and the fraction are left out when zero, as the texts
    // below show.
    EXPECT_EQ(U(TalvexTimeSpan_ToString(&span)), "1.02:03:04.0050000");
    EXPECT_EQ(TalvexTimeSpan_get_Days(&span), 1);
    EXPECT_EQ(TalvexTimeSpan_get_Hours(&span), 2);
    EXPECT_EQ(TalvexTimeSpan_get_Milliseconds(&span), 5);
    TalvexTimeSpan negative = TalvexTimeSpan_FromSeconds(-90.5);
    EXPECT_EQ(U(TalvexTimeSpan_ToString(&negative)), "-00:01:30.5000000");
    // Each part carries the sign of the whole: -90.5 seconds split into -1 minute, -30 seconds and
    // -500 milliseconds.
    EXPECT_EQ(TalvexTimeSpan_get_Seconds(&negative), -30);
    TalvexTimeSpan duration = TalvexTimeSpan_Duration(&negative);
    EXPECT_EQ(U(TalvexTimeSpan_ToString(&duration)), "00:01:30.5000000");
    // The argument is rounded to whole milliseconds, so 1.6 becomes 2 and not 16000 ticks.
    TalvexTimeSpan rounded = TalvexTimeSpan_FromMilliseconds(1.6);
    EXPECT_EQ(TalvexTimeSpan_get_Ticks(&rounded), 2 * kTalvexTicksPerMillisecond);
    EXPECT_EQ(U(TalvexString_Format(S("{0}"), TalvexBox(TalvexTimeSpan_New(0, 0, 45)))), "00:00:45");

    TalvexTimeSpan maximum = TalvexTimeSpan_New(INT64_MAX);
    // With one argument the constructor takes ticks, so this adds the smallest possible step to
    // the largest value. It must raise instead of wrapping to a negative span.
    EXPECT_EQ(RaisedClass([&] { TalvexTimeSpan_Add(&maximum, TalvexTimeSpan_New(1)); }), "System.OverflowException");
    EXPECT_EQ(RaisedClass([] { TalvexTimeSpan_FromDays(1e20); }), "System.OverflowException");
    EXPECT_EQ(RaisedClass([] { TalvexTimeSpan_FromSeconds(NAN); }), "System.ArgumentException");
}

// System.DateTime on the proleptic Gregorian calendar, with the invariant culture's texts.
#include "talvex/corlib/DateTime.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include "talvex/TalvexInternal.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"

namespace CorlibDateTime
{
    // Ticks from 0001-01-01 to 1970-01-01: 719,162 days of 864,000,000,000 ticks each. It moves
    // values between Unix seconds and this file's tick count, where one tick is 100 nanoseconds.
    const int64_t kUnixEpochTicks = 621355968000000000;
    // Entry m - 1 holds the days before month m and entry m the days through its end. The
    // thirteenth entry lets December be handled like the other months, both when DaysInMonth
    // subtracts neighbours and when ToCivil searches for the month.
    const int kDaysToMonth365[13] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365 };
    const int kDaysToMonth366[13] = { 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366 };
    // AppendCustom cuts the short month names from the first three characters of these, so "MMM"
    // has no table of its own.
    const char16_t* const kMonthNames[12] = { u"January", u"February", u"March", u"April", u"May", u"June", u"July",
                                              u"August", u"September", u"October", u"November", u"December" };
    // Sunday must stay at index 0, because the weekday formula (days + 1) % 7 yields 0 for Sunday.
    const char16_t* const kDayNames[7] = { u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday" };
    const char* const kUnrepresentable = "The added or subtracted value results in an un-representable DateTime.";

    // Stands in for the null check of a managed instance call. It hands the pointer back, so a
    // getter can check and dereference in one expression.
    TalvexDateTime* Self(TalvexDateTime* self)
    {
        if (self == nullptr)
            TalvexRaiseNullReference();
        return self;
    }

    // Checks neither ticks nor kind, so range rules belong to the callers. It sets reserved as
    // well, so no field of the result is left uninitialised.
    TalvexDateTime Make(int64_t ticks, TalvexDateTimeKind kind)
    {
        TalvexDateTime value;
        value.ticks._ticks = ticks;
        value.kind = kind;
        value.reserved = 0;
        return value;
    }

    // Days before January 1 of the given year, with year 1 giving 0. Leap days are counted over
    // the completed years: for 1970, y is 1969 and the sum is 718685 + 492 - 19 + 4 = 719162.
    int64_t DaysToYear(int64_t year)
    {
        int64_t y = year - 1;
        return y * 365 + y / 4 - y / 100 + y / 400;
    }

    int64_t DateToTicks(int32_t year, int32_t month, int32_t day)
    {
        // The order of these tests matters. DaysInMonth raises its own error for a bad year or
        // month, so both are checked first and the caller sees this message instead.
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > TalvexDateTime_DaysInMonth(year, month))
            TalvexRaiseArgumentOutOfRange(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
        const int* days = TalvexDateTime_IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
        // The day is 1-based, hence the - 1. For 2024-03-01 this is 738885 + 60 + 1 - 1 = 738945
        // whole days.
        return (DaysToYear(year) + days[month - 1] + day - 1) * kTalvexTicksPerDay;
    }

    int64_t TimeToTicks(int32_t hour, int32_t minute, int32_t second)
    {
        // A second of 60 is refused, so leap seconds cannot be expressed.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            TalvexRaiseArgumentOutOfRange(nullptr, "Hour, Minute, and Second parameters describe an un-representable DateTime.");
        return hour * kTalvexTicksPerHour + minute * kTalvexTicksPerMinute + second * kTalvexTicksPerSecond;
    }

    // A tick count broken into calendar parts, with year, month and day numbered from 1 as people
    // write them.
    struct Civil
    {
        int year;
        int month;
        int day;
        int dayOfYear;  // 1-based
    };

    // Inverse of DateToTicks. It peels off whole cycles of 400, 100, 4 and 1 years (146097, 36524,
    // 1461 and 365 days), leaving n as the zero-based day within the year. The time of day is
    // dropped by the first division.
    Civil ToCivil(int64_t ticks)
    {
        int64_t n = ticks / kTalvexTicksPerDay;
        int64_t y400 = n / 146097;
        n -= y400 * 146097;
        int64_t y100 = n / 36524;
        // A 400-year cycle is one day longer than four 36524-day centuries, so its last day
        // divides to 4. For 0400-12-31, n is 146096 and y100 comes out as 4; without the clamp the
        // date would fall into year 401.
        if (y100 == 4)
            y100 = 3;
        n -= y100 * 36524;
        int64_t y4 = n / 1461;
        n -= y4 * 1461;
        int64_t y1 = n / 365;
        // The same correction for the last day of a leap year: day 1460 of a four-year cycle
        // divides to 4 but still belongs to the fourth year, as its day 366.
        if (y1 == 4)
            y1 = 3;
        n -= y1 * 365;
        Civil civil;
        civil.year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
        civil.dayOfYear = static_cast<int>(n + 1);
        const int* days = TalvexDateTime_IsLeapYear(civil.year) ? kDaysToMonth366 : kDaysToMonth365;
        int month = 1;
        // days[month] is the zero-based day on which the next month starts. With n = 59 in a leap
        // year, 59 >= 31 moves on to February and 59 < 60 stops there, giving February 29. The
        // last entry exceeds the largest n, so the search ends by month 12.
        while (n >= days[month])
            ++month;
        civil.month = month;
        civil.day = static_cast<int>(n - days[month - 1] + 1);
        return civil;
    }

    // The common end of the tick-based additions. It keeps the kind of the source value and
    // reports a bad result under the caller's argument name.
    TalvexDateTime AddTicksChecked(const TalvexDateTime& value, int64_t delta, const char* param)
    {
        int64_t ticks;
        // The overflow test comes first because a wrapped sum could land back inside the valid
        // range and pass the other two comparisons.
        if (__builtin_add_overflow(value.ticks._ticks, delta, &ticks) || ticks < 0 || ticks > kTalvexMaxDateTicks)
            TalvexRaiseArgumentOutOfRange(param, kUnrepresentable);
        return Make(ticks, value.kind);
    }

    // Adds value units of scale milliseconds each. The amount is rounded to a whole millisecond,
    // but ticks below a millisecond already in *self are kept.
    TalvexDateTime AddScaled(TalvexDateTime* self, double value, int64_t scale)
    {
        Self(self);
        // Adding half a unit away from zero makes the truncating cast below round to nearest: 1.5
        // ms becomes 2.0 and then 2, while -1.4 ms becomes -1.9 and then -1.
        double milliseconds = value * static_cast<double>(scale) + (value >= 0 ? 0.5 : -0.5);
        const double limit = static_cast<double>(kTalvexMaxDateTicks / kTalvexTicksPerMillisecond);
        // This must precede the cast, since converting NaN or a double too large for int64_t is
        // undefined behaviour. The limit also keeps the multiplication back to ticks from
        // overflowing.
        if (std::isnan(milliseconds) || milliseconds <= -limit || milliseconds >= limit)
            TalvexRaiseArgumentOutOfRange("value", kUnrepresentable);
        return AddTicksChecked(*self, static_cast<int64_t>(milliseconds) * kTalvexTicksPerMillisecond, "value");
    }

    // Seconds east of UTC of the local time zone at a UTC instant.
    int64_t LocalOffsetSeconds(int64_t utcTicks)
    {
        // Instants before 1970 give negative seconds here. The fraction of a second is dropped, as
        // the offset is looked up by whole seconds.
        time_t seconds = static_cast<time_t>((utcTicks - kUnixEpochTicks) / kTalvexTicksPerSecond);
        struct tm local;
        // If the C library cannot break the time down, the local zone is treated as UTC rather
        // than raising an error.
        if (localtime_r(&seconds, &local) == nullptr)
            return 0;
        // tm_gmtoff already includes daylight saving time in force at that instant, so two dates
        // in one zone can give different offsets.
        return local.tm_gmtoff;
    }

    // Optional replacement for the system clock; null means none is installed. The acquire load in
    // UtcNowTicks pairs with the release store in TalvexSetCalendarClock.
    std::atomic<TalvexCalendarClock> s_CalendarClock{nullptr};

    int64_t UtcNowTicks()
    {
        // The pointer is loaded once, so the function tested is the one called even if another
        // thread replaces it meanwhile.
        if (const TalvexCalendarClock clock = s_CalendarClock.load(std::memory_order_acquire))
        {
            // The installed clock reports seconds since the Unix epoch, with any fraction kept
            // down to what a double can hold.
            const double seconds = clock();
            const double limit = static_cast<double>((kTalvexMaxDateTicks - kUnixEpochTicks) / kTalvexTicksPerSecond);
            // A negative reading, one past the last representable date, or NaN (which fails both
            // comparisons) falls through to the system clock.
            if (seconds >= 0 && seconds <= limit)
                return kUnixEpochTicks + static_cast<int64_t>(seconds * static_cast<double>(kTalvexTicksPerSecond));
        }
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        // Nanoseconds divided by 100 are ticks, so a remainder smaller than one tick is dropped.
        return kUnixEpochTicks + static_cast<int64_t>(now.tv_sec) * kTalvexTicksPerSecond + now.tv_nsec / 100;
    }

    // ---- Text -------------------------------------------------------------------------

    void AppendNumber(std::u16string& out, int64_t value, int minimumDigits)
    {
        // minimumDigits only pads and never cuts: 7 with width 2 gives "07", and 2024 with width 3
        // gives "2024". A minus sign would count toward the width, so AppendOffset writes the sign
        // itself.
        std::string text = std::to_string(value);
        for (int i = static_cast<int>(text.size()); i < minimumDigits; ++i)
            out += u'0';
        out.append(text.begin(), text.end());
    }

    // The count is the length of the "z" run. For 19800 seconds, 1 gives "+5", 2 gives "+05" and 3
    // or more gives "+05:30".
    void AppendOffset(std::u16string& out, int64_t offsetSeconds, int count)
    {
        out += offsetSeconds < 0 ? u'-' : u'+';
        // The sign is removed before dividing so that hours and minutes both come out positive:
        // -12600 seconds is 210 minutes, written "-03:30".
        int64_t minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
        AppendNumber(out, minutes / 60, count >= 2 ? 2 : 1);
        if (count >= 3)
        {
            out += u':';
            AppendNumber(out, minutes % 60, 2);
        }
    }

    // Walks the pattern one run of equal characters at a time. Each case leaves in count the
    // number of pattern characters it used, and the loop advances by that amount; out is appended
    // to, not cleared.
    void AppendCustom(std::u16string& out, const TalvexDateTime& value, std::u16string_view format)
    {
        int64_t ticks = value.ticks._ticks;
        Civil civil = ToCivil(ticks);
        int64_t timeOfDay = ticks % kTalvexTicksPerDay;
        int hour = static_cast<int>(timeOfDay / kTalvexTicksPerHour);
        int minute = static_cast<int>(timeOfDay / kTalvexTicksPerMinute % 60);
        int second = static_cast<int>(timeOfDay / kTalvexTicksPerSecond % 60);
        int64_t fraction = timeOfDay % kTalvexTicksPerSecond;
        // Day 0, 0001-01-01, was a Monday, so adding 1 puts Sunday at 0 to match kDayNames.
        int dayOfWeek = static_cast<int>((ticks / kTalvexTicksPerDay + 1) % 7);
        size_t i = 0;
        while (i < format.size())
        {
            char16_t c = format[i];
            size_t count = 1;
            // The run length selects the form: "yyyy-MM" is read as a run of four, a single '-'
            // and a run of two.
            while (i + count < format.size() && format[i + count] == c)
                ++count;
            switch (c)
            {
            case u'y':
                // One or two letters show the year within its century, so 2005 gives "5" or "05".
                // Three or more show the full year, padded to the run length.
                if (count <= 2)
                    AppendNumber(out, civil.year % 100, static_cast<int>(count));
                else
                    AppendNumber(out, civil.year, static_cast<int>(count));
                break;
            case u'M':
                if (count <= 2)
                    AppendNumber(out, civil.month, static_cast<int>(count));
                else if (count == 3)
                    out += std::u16string_view(kMonthNames[civil.month - 1]).substr(0, 3);
                else
                    out += kMonthNames[civil.month - 1];
                break;
            case u'd':
                if (count <= 2)
                    AppendNumber(out, civil.day, static_cast<int>(count));
                else if (count == 3)
                    out += std::u16string_view(kDayNames[dayOfWeek]).substr(0, 3);
                else
                    out += kDayNames[dayOfWeek];
                break;
            case u'H':
                AppendNumber(out, hour, count >= 2 ? 2 : 1);
                break;
            case u'h':
                // On the 12-hour clock both midnight and noon read as 12: hour 0 gives 12, 12
                // gives 12 and 13 gives 1.
                AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, count >= 2 ? 2 : 1);
                break;
            case u'm':
                AppendNumber(out, minute, count >= 2 ? 2 : 1);
                break;
            case u's':
                AppendNumber(out, second, count >= 2 ? 2 : 1);
                break;
            case u'f':
            case u'F':
            {
                // A tick is the seventh decimal of a second, so a longer run has no digits to
                // show.
                if (count > 7)
                    TalvexRaiseFormat("Input string was not in a correct format.");
                int64_t digits = fraction;
                // Drops the digits that were not asked for, truncating without rounding: 1234567
                // ticks under "fff" become 123. AppendNumber restores leading zeros, so 50000
                // ticks become "005".
                for (size_t k = count; k < 7; ++k)
                    digits /= 10;
                std::u16string text;
                AppendNumber(text, digits, static_cast<int>(count));
                if (c == u'F')
                {
                    // "F" leaves out trailing zeros, so half a second under "FFF" is first "500"
                    // and then "5".
                    while (!text.empty() && text.back() == u'0')
                        text.pop_back();
                    // "F" drops a preceding '.' along with an all-zero fraction.
                    if (text.empty() && !out.empty() && out.back() == u'.')
                        out.pop_back();
                }
                out += text;
                break;
            }
            case u't':
                if (count == 1)
                    out += hour < 12 ? u'A' : u'P';
                else
                    out += hour < 12 ? u"AM" : u"PM";
                break;
            case u'K':
                // An unspecified kind writes nothing. For a local value the ticks are local time
                // while LocalOffsetSeconds wants a UTC instant, so the inner call estimates that
                // instant and the outer call reads the offset there.
                if (value.kind == kTalvexDateTimeUtc)
                    out += u'Z';
                else if (value.kind == kTalvexDateTimeLocal)
                    AppendOffset(out, LocalOffsetSeconds(ticks - LocalOffsetSeconds(ticks) * kTalvexTicksPerSecond), 3);
                // Only one letter is used up per pass, so "KK" writes the zone twice.
                count = 1;
                break;
            case u'z':
            {
                // Unlike "K", this treats an unspecified kind as local time and writes an offset
                // for it.
                int64_t offset = value.kind == kTalvexDateTimeUtc ? 0 : LocalOffsetSeconds(ticks - LocalOffsetSeconds(ticks) * kTalvexTicksPerSecond);
                AppendOffset(out, offset, static_cast<int>(count));
                break;
            }
            case u'\'':
            case u'"':
            {
                // The run length is ignored here, so two adjacent quotes are an empty literal.
                // Text up to the matching quote is copied as it is, including backslashes and
                // format letters.
                size_t end = format.find(c, i + 1);
                if (end == std::u16string_view::npos)
                {
                    std::string message = std::string("Cannot find a matching quote character for the character '") + static_cast<char>(c) + "'.";
                    TalvexRaiseFormat(message.c_str());
                }
                out += format.substr(i + 1, end - i - 1);
                // Covers both quotes: for a quoted T at i = 0 the closing quote is at 2, so three
                // characters are skipped.
                count = end - i + 1;
                break;
            }
            case u'\\':
                // The next character is copied literally, so a backslash at the very end has
                // nothing to escape. Setting count to 2 replaces the run length, which makes a
                // doubled backslash write a single one.
                if (i + 1 >= format.size())
                    TalvexRaiseFormat("Input string was not in a correct format.");
                out += format[i + 1];
                count = 2;
                break;
            case u'%':
                // The percent sign writes nothing. It lets a lone letter be used as a custom
                // pattern: "%d" has two characters, so TalvexAppendDateTime does not take it for
                // the standard "d", and the day number is written.
                count = 1;
                break;
            default:
                // Characters without a meaning, '/' and ':' among them, are copied for the whole
                // run, so separators do not vary with culture.
                out.append(count, c);
                break;
            }
            i += count;
        }
    }

    // The pattern of a standard format letter, or null when the letter is not one.
    const char16_t* StandardPattern(char16_t letter)
    {
        // The letters are case-sensitive and several pairs differ, such as "d" and "D". The result
        // is a custom pattern for AppendCustom and must not be passed back through
        // TalvexAppendDateTime as a letter.
        switch (letter)
        {
        case u'd': return u"MM/dd/yyyy";
        case u'D': return u"dddd, dd MMMM yyyy";
        case u't': return u"HH:mm";
        case u'T': return u"HH:mm:ss";
        case u'f': return u"dddd, dd MMMM yyyy HH:mm";
        case u'F': return u"dddd, dd MMMM yyyy HH:mm:ss";
        case u'g': return u"MM/dd/yyyy HH:mm";
        case u'G': return u"MM/dd/yyyy HH:mm:ss";
        case u'M': case u'm': return u"MMMM dd";
        case u'Y': case u'y': return u"yyyy MMMM";
        case u's': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss";
        // The Z is quoted text and converts nothing; TalvexAppendDateTime shifts local values to
        // UTC before using this pattern.
        case u'u': return u"yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
        // Seven fraction digits carry the ticks in full, and "K" adds "Z", an offset or nothing
        // according to the kind.
        case u'o': case u'O': return u"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
        case u'R': case u'r': return u"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";
        default: return nullptr;
        }
    }

    // ---- Parsing ------------------------------------------------------------------------

    struct Reader
    {
        // A forward-only cursor over the text being parsed. It holds a view, so the characters
        // must outlive the reader.
        std::u16string_view text;
        size_t position;

        // Reads up to maxDigits digits and stops there even if more follow, leaving those for the
        // next step to reject. Digits already read stay consumed on failure, so callers give up
        // instead of trying another form. The callers ask for at most four digits, which cannot
        // overflow an int.
        bool Number(int minDigits, int maxDigits, int& value)
        {
            int digits = 0;
            value = 0;
            while (position < text.size() && digits < maxDigits && text[position] >= u'0' && text[position] <= u'9')
            {
                value = value * 10 + (text[position] - u'0');
                ++position;
                ++digits;
            }
            return digits >= minDigits;
        }
        // Moves only on a match, so callers can probe for one separator and then another at the
        // same position.
        bool Char(char16_t c)
        {
            if (position < text.size() && text[position] == c)
            {
                ++position;
                return true;
            }
            return false;
        }
        bool AtEnd() const { return position == text.size(); }
    };

    // Accepts hours and minutes, then optional seconds, then an optional fraction that needs the
    // seconds. It writes ticks only on success and does not demand the end of the text, because
    // Parse still has to look for a 'Z'.
    bool ParseTime(Reader& reader, int64_t& ticks)
    {
        int hour = 0, minute = 0, second = 0;
        if (!reader.Number(1, 2, hour) || !reader.Char(u':') || !reader.Number(2, 2, minute))
            return false;
        int64_t fraction = 0;
        if (reader.Char(u':'))
        {
            if (!reader.Number(2, 2, second))
                return false;
            if (reader.Char(u'.'))
            {
                int digits = 0;
                while (!reader.AtEnd() && reader.text[reader.position] >= u'0' && reader.text[reader.position] <= u'9')
                {
                    // Digits after the seventh are read but do not count, so a longer fraction is
                    // truncated to a tick instead of being refused.
                    if (digits < 7)
                    {
                        fraction = fraction * 10 + (reader.text[reader.position] - u'0');
                        ++digits;
                    }
                    ++reader.position;
                }
                // A point with no digit after it, as in "12:30:45.", is an error.
                if (digits == 0)
                    return false;
                // Scales a short fraction up to ticks: ".5" is read as 5 and multiplied by ten six
                // times to give 5000000.
                for (; digits < 7; ++digits)
                    fraction *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        ticks = hour * kTalvexTicksPerHour + minute * kTalvexTicksPerMinute + second * kTalvexTicksPerSecond + fraction;
        return true;
    }

    // Reports bad text by returning false and writes result only on success; TryParse relies on
    // both.
    bool Parse(std::u16string_view text, TalvexDateTime& result)
    {
        size_t begin = 0, end = text.size();
        while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
            ++begin;
        while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        Reader reader{ text.substr(begin, end - begin), 0 };
        int a = 0, b = 0, c = 0;
        int year, month, day;
        if (!reader.Number(1, 4, a))
            return false;
        // Trimming made the text start at position 0, so a position of 4 means four digits were
        // read. "2024-3-5" is then year, month, day, while "3/5/2024" is month, day, year.
        bool isoOrder = reader.position == 4;
        // A dash is accepted only with the year first, so "3-5-2024" fails. The separator found
        // here must also appear before the third number, which rules out "2024-3/5".
        char16_t separator = isoOrder ? (reader.Char(u'-') ? u'-' : (reader.Char(u'/') ? u'/' : 0)) : (reader.Char(u'/') ? u'/' : 0);
        if (separator == 0 || !reader.Number(1, 2, b) || !reader.Char(separator) || !reader.Number(isoOrder ? 1 : 4, isoOrder ? 2 : 4, c))
            return false;
        if (isoOrder)
        {
            year = a;
            month = b;
            day = c;
        }
        else
        {
            month = a;
            day = b;
            year = c;
        }
        // Checked here, with DaysInMonth last, because DaysInMonth and IsLeapYear raise on bad
        // input and this function has to return false.
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > TalvexDateTime_DaysInMonth(year, month))
            return false;
        int64_t time = 0;
        TalvexDateTimeKind kind = kTalvexDateTimeUnspecified;
        if (!reader.AtEnd())
        {
            // Exactly one 'T' or space may stand between date and time; a second space makes
            // ParseTime fail.
            if (!reader.Char(u'T') && !reader.Char(u' '))
                return false;
            if (!ParseTime(reader, time))
                return false;
            if (reader.Char(u'Z'))
                kind = kTalvexDateTimeUtc;
            // Whatever is left over fails the parse, including a numeric zone such as "+01:00",
            // since 'Z' is the one zone mark read.
            if (!reader.AtEnd())
                return false;
        }
        const int* days = TalvexDateTime_IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
        int64_t ticks = (DaysToYear(year) + days[month - 1] + day - 1) * kTalvexTicksPerDay + time;
        // With a local offset of 3600 seconds, "2024-01-15T12:00:00Z" becomes 13:00 with kind
        // Local.
        if (kind == kTalvexDateTimeUtc)
        {
            // A UTC text reads as local time, as the parse of a time with a zone does.
            ticks += LocalOffsetSeconds(ticks) * kTalvexTicksPerSecond;
            kind = kTalvexDateTimeLocal;
        }
        result = Make(ticks, kind);
        return true;
    }
}

TalvexDateTime TalvexDateTime_New(int64_t ticks)
{
    return TalvexDateTime_New(ticks, kTalvexDateTimeUnspecified);
}

TalvexDateTime TalvexDateTime_New(int64_t ticks, TalvexDateTimeKind kind)
{
    if (ticks < 0 || ticks > kTalvexMaxDateTicks)
        TalvexRaiseArgumentOutOfRange("ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    // Relies on Unspecified being the lowest enum value and Local the highest.
    if (kind < kTalvexDateTimeUnspecified || kind > kTalvexDateTimeLocal)
        TalvexRaiseArgument("Invalid DateTimeKind value.", "kind");
    return CorlibDateTime::Make(ticks, kind);
}

TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day)
{
    return CorlibDateTime::Make(CorlibDateTime::DateToTicks(year, month, day), kTalvexDateTimeUnspecified);
}

TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    return CorlibDateTime::Make(CorlibDateTime::DateToTicks(year, month, day) + CorlibDateTime::TimeToTicks(hour, minute, second),
                                kTalvexDateTimeUnspecified);
}

TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond)
{
    // Tested first, so a bad millisecond is reported ahead of a bad date or time.
    if (millisecond < 0 || millisecond > 999)
        TalvexRaiseArgumentOutOfRange("millisecond", "Valid values are between 0 and 999, inclusive.");
    TalvexDateTime value = TalvexDateTime_New(year, month, day, hour, minute, second);
    // At most 999 ms is added to a whole second, so the value stays within that second and needs
    // no further range check.
    value.ticks._ticks += millisecond * kTalvexTicksPerMillisecond;
    return value;
}

// Passing null returns to the system clock. The change affects later UtcNow, Now and Today calls.
void TalvexSetCalendarClock(TalvexCalendarClock clock)
{
    CorlibDateTime::s_CalendarClock.store(clock, std::memory_order_release);
}

TalvexDateTime TalvexDateTime_get_UtcNow()
{
    return CorlibDateTime::Make(CorlibDateTime::UtcNowTicks(), kTalvexDateTimeUtc);
}

TalvexDateTime TalvexDateTime_get_Now()
{
    // The clock is read once, so the time and the offset added to it belong to the same instant.
    int64_t utc = CorlibDateTime::UtcNowTicks();
    return CorlibDateTime::Make(utc + CorlibDateTime::LocalOffsetSeconds(utc) * kTalvexTicksPerSecond, kTalvexDateTimeLocal);
}

TalvexDateTime TalvexDateTime_get_Today()
{
    TalvexDateTime now = TalvexDateTime_get_Now();
    return TalvexDateTime_get_Date(&now);
}

// Century years count only when divisible by 400: 1900 is not a leap year and 2000 is. A year out
// of range raises, so code that must not raise checks it beforehand.
bool TalvexDateTime_IsLeapYear(int32_t year)
{
    if (year < 1 || year > 9999)
        TalvexRaiseArgumentOutOfRange("year", "Year must be between 1 and 9999.");
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t TalvexDateTime_DaysInMonth(int32_t year, int32_t month)
{
    // Guards the table index below, where month and month - 1 must both lie within the 13 entries.
    if (month < 1 || month > 12)
        TalvexRaiseArgumentOutOfRange("month", "Month must be between one and twelve.");
    const int* days = TalvexDateTime_IsLeapYear(year) ? CorlibDateTime::kDaysToMonth366 : CorlibDateTime::kDaysToMonth365;
    return days[month] - days[month - 1];
}

int64_t TalvexDateTime_get_Ticks(TalvexDateTime* self) { return CorlibDateTime::Self(self)->ticks._ticks; }
TalvexDateTimeKind TalvexDateTime_get_Kind(TalvexDateTime* self) { return CorlibDateTime::Self(self)->kind; }
// The year, month, day and day-of-year getters each run the full ToCivil conversion, so code that
// needs several parts does better to call it once, as AddMonths does.
int32_t TalvexDateTime_get_Year(TalvexDateTime* self) { return CorlibDateTime::ToCivil(CorlibDateTime::Self(self)->ticks._ticks).year; }
int32_t TalvexDateTime_get_Month(TalvexDateTime* self) { return CorlibDateTime::ToCivil(CorlibDateTime::Self(self)->ticks._ticks).month; }
int32_t TalvexDateTime_get_Day(TalvexDateTime* self) { return CorlibDateTime::ToCivil(CorlibDateTime::Self(self)->ticks._ticks).day; }
int32_t TalvexDateTime_get_DayOfYear(TalvexDateTime* self) { return CorlibDateTime::ToCivil(CorlibDateTime::Self(self)->ticks._ticks).dayOfYear; }
// Ticks count from a midnight, so the time parts follow from division and remainder without
// working out the date.
int32_t TalvexDateTime_get_Hour(TalvexDateTime* self) { return static_cast<int32_t>(CorlibDateTime::Self(self)->ticks._ticks / kTalvexTicksPerHour % 24); }
int32_t TalvexDateTime_get_Minute(TalvexDateTime* self) { return static_cast<int32_t>(CorlibDateTime::Self(self)->ticks._ticks / kTalvexTicksPerMinute % 60); }
int32_t TalvexDateTime_get_Second(TalvexDateTime* self) { return static_cast<int32_t>(CorlibDateTime::Self(self)->ticks._ticks / kTalvexTicksPerSecond % 60); }
int32_t TalvexDateTime_get_Millisecond(TalvexDateTime* self) { return static_cast<int32_t>(CorlibDateTime::Self(self)->ticks._ticks / kTalvexTicksPerMillisecond % 1000); }

TalvexDayOfWeek TalvexDateTime_get_DayOfWeek(TalvexDateTime* self)
{
    return static_cast<TalvexDayOfWeek>((CorlibDateTime::Self(self)->ticks._ticks / kTalvexTicksPerDay + 1) % 7);
}

TalvexDateTime TalvexDateTime_get_Date(TalvexDateTime* self)
{
    int64_t ticks = CorlibDateTime::Self(self)->ticks._ticks;
    // The remainder is the time since midnight; the kind is carried over unchanged.
    return CorlibDateTime::Make(ticks - ticks % kTalvexTicksPerDay, self->kind);
}

TalvexTimeSpan TalvexDateTime_get_TimeOfDay(TalvexDateTime* self)
{
    return TalvexTimeSpan{ CorlibDateTime::Self(self)->ticks._ticks % kTalvexTicksPerDay };
}

TalvexDateTime TalvexDateTime_Add(TalvexDateTime* self, TalvexTimeSpan value)
{
    return CorlibDateTime::AddTicksChecked(*CorlibDateTime::Self(self), value._ticks, "value");
}

TalvexDateTime TalvexDateTime_AddTicks(TalvexDateTime* self, int64_t value)
{
    return CorlibDateTime::AddTicksChecked(*CorlibDateTime::Self(self), value, "value");
}

TalvexDateTime TalvexDateTime_AddMilliseconds(TalvexDateTime* self, double value) { return CorlibDateTime::AddScaled(self, value, 1); }
TalvexDateTime TalvexDateTime_AddSeconds(TalvexDateTime* self, double value) { return CorlibDateTime::AddScaled(self, value, 1000); }
TalvexDateTime TalvexDateTime_AddMinutes(TalvexDateTime* self, double value) { return CorlibDateTime::AddScaled(self, value, 60000); }
TalvexDateTime TalvexDateTime_AddHours(TalvexDateTime* self, double value) { return CorlibDateTime::AddScaled(self, value, 3600000); }
TalvexDateTime TalvexDateTime_AddDays(TalvexDateTime* self, double value) { return CorlibDateTime::AddScaled(self, value, 86400000); }

TalvexDateTime TalvexDateTime_AddMonths(TalvexDateTime* self, int32_t months)
{
    using namespace CorlibDateTime;
    Self(self);
    if (months < -120000 || months > 120000)
        TalvexRaiseArgumentOutOfRange("months", "Months value must be between +/-120000.");
    Civil civil = ToCivil(self->ticks._ticks);
    // Counts months from January of the current year, starting at 0, and may be negative.
    int64_t index = civil.month - 1 + static_cast<int64_t>(months);
    // Integer division truncates toward zero, so negative counts need their own branch to reach
    // the earlier year. From January 2024, -1 month gives index -1, year 2024 + (-12 / 12) = 2023
    // and month 12 + 0 = 12; -2 months gives month 12 + (-1) = 11.
    int64_t year = civil.year + (index >= 0 ? index / 12 : (index - 11) / 12);
    int month = static_cast<int>(index >= 0 ? index % 12 + 1 : 12 + (index + 1) % 12);
    if (year < 1 || year > 9999)
        TalvexRaiseArgumentOutOfRange("months", kUnrepresentable);
    // A day the target month lacks becomes its last day: January 31, 2024 plus one month is
    // February 29. Adding a month and taking it away again may therefore not return to the
    // starting day.
    int lastDay = TalvexDateTime_DaysInMonth(static_cast<int32_t>(year), month);
    int day = civil.day > lastDay ? lastDay : civil.day;
    return Make(DateToTicks(static_cast<int32_t>(year), month, day) + self->ticks._ticks % kTalvexTicksPerDay, self->kind);
}

TalvexDateTime TalvexDateTime_AddYears(TalvexDateTime* self, int32_t years)
{
    // Keeps years * 12 from overflowing and within the 120000 months that AddMonths accepts. A
    // result outside the calendar is raised there, under the name "months".
    if (years < -10000 || years > 10000)
        TalvexRaiseArgumentOutOfRange("years", "Years value must be between +/-10000.");
    return TalvexDateTime_AddMonths(self, years * 12);
}

TalvexTimeSpan TalvexDateTime_Subtract(TalvexDateTime* self, TalvexDateTime value)
{
    // Compares raw ticks and ignores the kinds, so no zone conversion takes place between a local
    // and a UTC value.
    return TalvexTimeSpan{ CorlibDateTime::Self(self)->ticks._ticks - value.ticks._ticks };
}

TalvexDateTime TalvexDateTime_Subtract(TalvexDateTime* self, TalvexTimeSpan value)
{
    // The smallest int64_t has no positive counterpart, so negating it below would overflow.
    if (value._ticks == INT64_MIN)
        TalvexRaiseArgumentOutOfRange("value", CorlibDateTime::kUnrepresentable);
    return CorlibDateTime::AddTicksChecked(*CorlibDateTime::Self(self), -value._ticks, "value");
}

int32_t TalvexDateTime_Compare(TalvexDateTime a, TalvexDateTime b)
{
    // The kind plays no part in ordering, in line with Equals.
    return a.ticks._ticks < b.ticks._ticks ? -1 : (a.ticks._ticks > b.ticks._ticks ? 1 : 0);
}

bool TalvexDateTime_Equals(TalvexDateTime* self, TalvexObject* other)
{
    CorlibDateTime::Self(self);
    // Only a boxed value of exactly this class can be equal, and the test must come before the
    // unboxing that assumes it.
    if (other == nullptr || other->klass != TalvexClassOf<TalvexDateTime>())
        return false;
    // Equal instants are equal whatever their kind.
    return static_cast<TalvexDateTime*>(TalvexObjectUnbox(other))->ticks._ticks == self->ticks._ticks;
}

int32_t TalvexDateTime_GetHashCode(TalvexDateTime* self)
{
    int64_t ticks = CorlibDateTime::Self(self)->ticks._ticks;
    // Folds both halves of the ticks together and leaves the kind out, since values that Equals
    // treats as equal must have equal hashes.
    return static_cast<int32_t>(ticks) ^ static_cast<int32_t>(ticks >> 32);
}

TalvexDateTime TalvexDateTime_ToLocalTime(TalvexDateTime* self)
{
    CorlibDateTime::Self(self);
    if (self->kind == kTalvexDateTimeLocal)
        return *self;
    // An unspecified kind is taken to be UTC here, whereas ToUniversalTime takes it to be local.
    int64_t ticks = self->ticks._ticks + CorlibDateTime::LocalOffsetSeconds(self->ticks._ticks) * kTalvexTicksPerSecond;
    // Near either end of the calendar the offset can push the result out of range; it is held at
    // the first or last valid tick instead of raising.
    if (ticks < 0)
        ticks = 0;
    if (ticks > kTalvexMaxDateTicks)
        ticks = kTalvexMaxDateTicks;
    return CorlibDateTime::Make(ticks, kTalvexDateTimeLocal);
}

TalvexDateTime TalvexDateTime_ToUniversalTime(TalvexDateTime* self)
{
    CorlibDateTime::Self(self);
    if (self->kind == kTalvexDateTimeUtc)
        return *self;
    // The offset in force at the local time, found from the instant one offset earlier.
    int64_t guess = self->ticks._ticks - CorlibDateTime::LocalOffsetSeconds(self->ticks._ticks) * kTalvexTicksPerSecond;
    int64_t ticks = self->ticks._ticks - CorlibDateTime::LocalOffsetSeconds(guess) * kTalvexTicksPerSecond;
    if (ticks < 0)
        ticks = 0;
    if (ticks > kTalvexMaxDateTicks)
        ticks = kTalvexMaxDateTicks;
    return CorlibDateTime::Make(ticks, kTalvexDateTimeUtc);
}

void TalvexAppendDateTime(std::u16string& out, const TalvexDateTime& value, std::u16string_view format)
{
    // "G" is a single character, so an empty format goes on through the standard-pattern branch
    // below.
    if (format.empty())
        format = u"G";
    // One character is always looked up as a standard letter, and an unknown one raises. Anything
    // longer is a custom pattern.
    if (format.size() == 1)
    {
        const char16_t* pattern = CorlibDateTime::StandardPattern(format[0]);
        if (pattern == nullptr)
            TalvexRaiseFormat("Input string was not in a correct format.");
        // A copy is needed because value is const while ToUniversalTime takes a non-const pointer.
        TalvexDateTime shown = value;
        // The universal format shows the time in UTC.
        if (format[0] == u'u' && value.kind == kTalvexDateTimeLocal)
            shown = TalvexDateTime_ToUniversalTime(&shown);
        CorlibDateTime::AppendCustom(out, shown, pattern);
        return;
    }
    CorlibDateTime::AppendCustom(out, value, format);
}

TalvexString* TalvexDateTime_ToString(TalvexDateTime* self)
{
    std::u16string out;
    TalvexAppendDateTime(out, *CorlibDateTime::Self(self), std::u16string_view());
    return TalvexStringFromUtf16(out);
}

TalvexString* TalvexDateTime_ToString(TalvexDateTime* self, TalvexString* format)
{
    std::u16string out;
    TalvexAppendDateTime(out, *CorlibDateTime::Self(self), TalvexStringView(format));
    return TalvexStringFromUtf16(out);
}

TalvexDateTime TalvexDateTime_Parse(TalvexString* text)
{
    if (text == nullptr)
        TalvexRaiseArgumentNull("s");
    TalvexDateTime result;
    if (!CorlibDateTime::Parse(TalvexStringView(text), result))
        TalvexRaiseFormat("String was not recognized as a valid DateTime.");
    return result;
}

bool TalvexDateTime_TryParse(TalvexString* text, TalvexDateTime& result)
{
    // Parse leaves result untouched on failure, so setting it first ensures the caller sees tick
    // 0, 0001-01-01, whenever false is returned.
    result = CorlibDateTime::Make(0, kTalvexDateTimeUnspecified);
    if (text == nullptr)
        return false;
    return CorlibDateTime::Parse(TalvexStringView(text), result);
}

TALVEX_ENUM_CLASS(TalvexDateTimeKind, "mscorlib", "System", "DateTimeKind");
TALVEX_ENUM_CLASS(TalvexDayOfWeek, "mscorlib", "System", "DayOfWeek");

namespace CorlibDateTime
{
    // ToString and Subtract are overloaded, so their bare names do not identify one function.
    // These wrappers give the registration below a single signature for each.
    TalvexString* ToString0(TalvexDateTime* self) { return TalvexDateTime_ToString(self); }
    TalvexString* ToString1(TalvexDateTime* self, TalvexString* format) { return TalvexDateTime_ToString(self, format); }
    TalvexTimeSpan SubtractDate(TalvexDateTime* self, TalvexDateTime value) { return TalvexDateTime_Subtract(self, value); }
}

// Describes the type to the runtime. The member names are given as strings apart from the
// functions, so renaming a C++ function does not change the name registered for it.
TALVEX_VALUE_TYPE_CLASS(TalvexDateTime, "mscorlib", "System", "DateTime", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(ticks, kTalvexFieldPrivate);
    TALVEX_FIELD(kind, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("Equals", TalvexDateTime_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", TalvexDateTime_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", CorlibDateTime::ToString0, kTalvexMethodPublic);
    TALVEX_METHOD("ToString", CorlibDateTime::ToString1, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_Now", TalvexDateTime_get_Now, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_UtcNow", TalvexDateTime_get_UtcNow, kTalvexMethodPublic);
    TALVEX_METHOD("get_Ticks", TalvexDateTime_get_Ticks, kTalvexMethodPublic);
    TALVEX_METHOD("get_Year", TalvexDateTime_get_Year, kTalvexMethodPublic);
    TALVEX_METHOD("get_Month", TalvexDateTime_get_Month, kTalvexMethodPublic);
    TALVEX_METHOD("get_Day", TalvexDateTime_get_Day, kTalvexMethodPublic);
    // The overload that takes another date and returns a time span.
    TALVEX_METHOD("Subtract", CorlibDateTime::SubtractDate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Parse", TalvexDateTime_Parse, kTalvexMethodPublic);
}

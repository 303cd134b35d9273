#pragma once
// System.DateTime: ticks of 100 ns since 0001-01-01 00:00 and the kind (unspecified, UTC,
// local), 16 bytes. Text uses the invariant culture: "MM/dd/yyyy HH:mm:ss" by default.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include <string>
#include <string_view>
#include "talvex/TalvexRegistration.h"
#include "talvex/corlib/TimeSpan.h"

enum TalvexDateTimeKind : int32_t
{
    kTalvexDateTimeUnspecified = 0,
    kTalvexDateTimeUtc = 1,
    kTalvexDateTimeLocal = 2,
};
TALVEX_DECLARE_ENUM(TalvexDateTimeKind);

enum TalvexDayOfWeek : int32_t
{
    kTalvexSunday = 0, kTalvexMonday, kTalvexTuesday, kTalvexWednesday, kTalvexThursday, kTalvexFriday, kTalvexSaturday,
};
TALVEX_DECLARE_ENUM(TalvexDayOfWeek);

struct TalvexDateTime
{
    TalvexTimeSpan ticks;
    TalvexDateTimeKind kind;
    int32_t reserved;          // keeps the value 16 bytes with no undefined padding
    TALVEX_MEMBERS_TalvexDateTime TALVEX_VALUE_TYPE(TalvexDateTime);
};

const int64_t kTalvexMaxDateTicks = 3155378975999999999;  // 9999-12-31 23:59:59.9999999

// Out of range raises System.ArgumentOutOfRangeException.
TalvexDateTime TalvexDateTime_New(int64_t ticks);
TalvexDateTime TalvexDateTime_New(int64_t ticks, TalvexDateTimeKind kind);
TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day);
TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
TalvexDateTime TalvexDateTime_New(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t millisecond);

// The calendar UtcNow and Now read: the system's, unless the host gives one of its own (a
// replay of fixed steps runs on its own calendar). The clock answers seconds since 1970 UTC;
// nullptr, or a value outside the calendar's range, reads the system's again.
using TalvexCalendarClock = double (*)();
void TalvexSetCalendarClock(TalvexCalendarClock clock);
TalvexDateTime TalvexDateTime_get_Now();
TalvexDateTime TalvexDateTime_get_UtcNow();
TalvexDateTime TalvexDateTime_get_Today();
bool TalvexDateTime_IsLeapYear(int32_t year);
int32_t TalvexDateTime_DaysInMonth(int32_t year, int32_t month);

int64_t TalvexDateTime_get_Ticks(TalvexDateTime* self);
TalvexDateTimeKind TalvexDateTime_get_Kind(TalvexDateTime* self);
int32_t TalvexDateTime_get_Year(TalvexDateTime* self);
int32_t TalvexDateTime_get_Month(TalvexDateTime* self);
int32_t TalvexDateTime_get_Day(TalvexDateTime* self);
int32_t TalvexDateTime_get_Hour(TalvexDateTime* self);
int32_t TalvexDateTime_get_Minute(TalvexDateTime* self);
int32_t TalvexDateTime_get_Second(TalvexDateTime* self);
int32_t TalvexDateTime_get_Millisecond(TalvexDateTime* self);
int32_t TalvexDateTime_get_DayOfYear(TalvexDateTime* self);
TalvexDayOfWeek TalvexDateTime_get_DayOfWeek(TalvexDateTime* self);
TalvexDateTime TalvexDateTime_get_Date(TalvexDateTime* self);
TalvexTimeSpan TalvexDateTime_get_TimeOfDay(TalvexDateTime* self);

// Results outside the calendar raise System.ArgumentOutOfRangeException.
TalvexDateTime TalvexDateTime_Add(TalvexDateTime* self, TalvexTimeSpan value);
TalvexDateTime TalvexDateTime_AddTicks(TalvexDateTime* self, int64_t value);
TalvexDateTime TalvexDateTime_AddMilliseconds(TalvexDateTime* self, double value);
TalvexDateTime TalvexDateTime_AddSeconds(TalvexDateTime* self, double value);
TalvexDateTime TalvexDateTime_AddMinutes(TalvexDateTime* self, double value);
TalvexDateTime TalvexDateTime_AddHours(TalvexDateTime* self, double value);
TalvexDateTime TalvexDateTime_AddDays(TalvexDateTime* self, double value);
TalvexDateTime TalvexDateTime_AddMonths(TalvexDateTime* self, int32_t months);
TalvexDateTime TalvexDateTime_AddYears(TalvexDateTime* self, int32_t years);
TalvexTimeSpan TalvexDateTime_Subtract(TalvexDateTime* self, TalvexDateTime value);
TalvexDateTime TalvexDateTime_Subtract(TalvexDateTime* self, TalvexTimeSpan value);
int32_t TalvexDateTime_Compare(TalvexDateTime a, TalvexDateTime b);
bool TalvexDateTime_Equals(TalvexDateTime* self, TalvexObject* other);
int32_t TalvexDateTime_GetHashCode(TalvexDateTime* self);
TalvexDateTime TalvexDateTime_ToLocalTime(TalvexDateTime* self);
TalvexDateTime TalvexDateTime_ToUniversalTime(TalvexDateTime* self);

// Standard formats d, D, t, T, f, F, g, G, s, u, o; otherwise a custom pattern of yyyy, yy,
// MMMM, MMM, MM, M, dddd, ddd, dd, d, HH, H, hh, h, mm, m, ss, s, f..fffffff, tt, quoted text.
TalvexString* TalvexDateTime_ToString(TalvexDateTime* self);
TalvexString* TalvexDateTime_ToString(TalvexDateTime* self, TalvexString* format);
void TalvexAppendDateTime(std::u16string& out, const TalvexDateTime& value, std::u16string_view format);
// Invariant texts: "MM/dd/yyyy[ HH:mm[:ss]]" and "yyyy-MM-dd[(T| )HH:mm[:ss[.fffffff]]][Z]".
TalvexDateTime TalvexDateTime_Parse(TalvexString* text);
bool TalvexDateTime_TryParse(TalvexString* text, TalvexDateTime& result);

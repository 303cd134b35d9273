/*
 * Declares a time interval held as one 64-bit number, with free functions that build it from parts
 * or fractions, read it back, combine it, compare it and print it. The interval is passed and
 * returned by value, while instance members take it as a self pointer in first place. The tick
 * constants below give the scale that links days, hours and smaller units to the stored count.
 */
#pragma once
// System.TimeSpan: a signed count of 100-nanosecond ticks.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include <string>
#include <string_view>
#include "talvex/TalvexRegistration.h"

struct TalvexTimeSpan
{
    int64_t _ticks;
    TALVEX_MEMBERS_TalvexTimeSpan TALVEX_VALUE_TYPE(TalvexTimeSpan);
};

// Each constant is the one before times 1000, 60, 60 or 24. From the hour up they exceed 32 bits,
// so products belong in int64_t. About 10,675,199 days fit in the count, far fewer than an int32_t
// day argument can name.
const int64_t kTalvexTicksPerMillisecond = 10000;
const int64_t kTalvexTicksPerSecond = 10000000;
const int64_t kTalvexTicksPerMinute = 600000000;
const int64_t kTalvexTicksPerHour = 36000000000;
const int64_t kTalvexTicksPerDay = 864000000000;

TalvexTimeSpan TalvexTimeSpan_New(int64_t ticks);
// Out of range raises System.ArgumentOutOfRangeException.
TalvexTimeSpan TalvexTimeSpan_New(int32_t hours, int32_t minutes, int32_t seconds);
TalvexTimeSpan TalvexTimeSpan_New(int32_t days, int32_t hours, int32_t minutes, int32_t seconds);
TalvexTimeSpan TalvexTimeSpan_New(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
// Rounded to the nearest millisecond; NaN raises System.ArgumentException, out of range
// System.OverflowException.
TalvexTimeSpan TalvexTimeSpan_FromDays(double value);
TalvexTimeSpan TalvexTimeSpan_FromHours(double value);
TalvexTimeSpan TalvexTimeSpan_FromMinutes(double value);
TalvexTimeSpan TalvexTimeSpan_FromSeconds(double value);
TalvexTimeSpan TalvexTimeSpan_FromMilliseconds(double value);
TalvexTimeSpan TalvexTimeSpan_FromTicks(int64_t value);

int32_t TalvexTimeSpan_get_Days(TalvexTimeSpan* self);
int32_t TalvexTimeSpan_get_Hours(TalvexTimeSpan* self);
int32_t TalvexTimeSpan_get_Minutes(TalvexTimeSpan* self);
int32_t TalvexTimeSpan_get_Seconds(TalvexTimeSpan* self);
int32_t TalvexTimeSpan_get_Milliseconds(TalvexTimeSpan* self);
int64_t TalvexTimeSpan_get_Ticks(TalvexTimeSpan* self);
double TalvexTimeSpan_get_TotalDays(TalvexTimeSpan* self);
double TalvexTimeSpan_get_TotalHours(TalvexTimeSpan* self);
double TalvexTimeSpan_get_TotalMinutes(TalvexTimeSpan* self);
double TalvexTimeSpan_get_TotalSeconds(TalvexTimeSpan* self);
double TalvexTimeSpan_get_TotalMilliseconds(TalvexTimeSpan* self);

// Overflowing results raise System.OverflowException.
TalvexTimeSpan TalvexTimeSpan_Add(TalvexTimeSpan* self, TalvexTimeSpan other);
TalvexTimeSpan TalvexTimeSpan_Subtract(TalvexTimeSpan* self, TalvexTimeSpan other);
// The lowest int64_t has no positive counterpart, so negating it overflows; Duration meets the
// same limit.
TalvexTimeSpan TalvexTimeSpan_Negate(TalvexTimeSpan* self);
TalvexTimeSpan TalvexTimeSpan_Duration(TalvexTimeSpan* self);
int32_t TalvexTimeSpan_Compare(TalvexTimeSpan a, TalvexTimeSpan b);
bool TalvexTimeSpan_Equals(TalvexTimeSpan* self, TalvexObject* other);
int32_t TalvexTimeSpan_GetHashCode(TalvexTimeSpan* self);
// "[-][d.]hh:mm:ss[.fffffff]"
TalvexString* TalvexTimeSpan_ToString(TalvexTimeSpan* self);
void TalvexAppendTimeSpan(std::u16string& out, int64_t ticks);

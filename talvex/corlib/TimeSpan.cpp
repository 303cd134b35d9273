// System.TimeSpan.
#include "talvex/corlib/TimeSpan.h"

#include <cmath>
#include "talvex/TalvexInternal.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"

namespace CorlibTimeSpan
{
    // Shared by the double conversions, Add and Subtract, which raise an overflow error. FromTime
    // reports the same text as an argument error instead.
    const char* const kTooLong = "TimeSpan overflowed because the duration is too long.";

    // The instance functions take a pointer to the value and pass it through here on first use, so
    // a null one raises a managed null reference error.
    TalvexTimeSpan* Self(TalvexTimeSpan* self)
    {
        if (self == nullptr)
            TalvexRaiseNullReference();
        return self;
    }

    // Parts need not lie in their usual ranges and may be negative; they are simply summed. 90
    // minutes become 5400000 milliseconds and read back as 1 hour and 30 minutes.
    TalvexTimeSpan FromTime(int64_t days, int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds)
    {
        // In milliseconds first: the parts are 32-bit, so this cannot overflow 64 bits.
        __int128 total = (static_cast<__int128>(days) * 3600 * 24 + hours * 3600 + minutes * 60 + seconds) * 1000 + milliseconds;
        // The tick count can exceed 64 bits even though the milliseconds do not, so the product
        // stays in 128 bits until the range check has passed.
        __int128 ticks = total * kTalvexTicksPerMillisecond;
        if (ticks > INT64_MAX || ticks < INT64_MIN)
            TalvexRaiseArgumentOutOfRange(nullptr, "TimeSpan overflowed because the duration is too long.");
        return TalvexTimeSpan{ static_cast<int64_t>(ticks) };
    }

    // Converts a count of units to ticks, where scale is the number of milliseconds in one unit.
    // The result is a whole number of milliseconds, so finer fractions are lost.
    TalvexTimeSpan Interval(double value, double scale)
    {
        // Must come first: comparisons with NaN are false, so it would slip through the range
        // check below and reach the integer cast.
        if (std::isnan(value))
            TalvexRaiseArgument("TimeSpan does not accept floating point Not-a-Number values.", nullptr);
        double milliseconds = value * scale;
        // The cast below cuts towards zero, so adding half a unit with the value's sign rounds
        // halves away from zero. 1.5 milliseconds become 2, and -1.5 become -2.
        double rounded = milliseconds + (milliseconds >= 0 ? 0.5 : -0.5);
        // Tested in milliseconds and before the cast, because casting an out-of-range double is
        // undefined. The limits also ensure that the multiplication by ticks fits, and infinities
        // are caught here too.
        if (rounded > static_cast<double>(INT64_MAX / kTalvexTicksPerMillisecond) || rounded < static_cast<double>(INT64_MIN / kTalvexTicksPerMillisecond))
            TalvexRaiseOverflow(kTooLong);
        return TalvexTimeSpan{ static_cast<int64_t>(rounded) * kTalvexTicksPerMillisecond };
    }

    // Expects 0 to 99 and writes 7 as "07". From 100 on, the first character would no longer be a
    // digit.
    void AppendTwoDigits(std::u16string& out, int64_t value)
    {
        out += static_cast<char16_t>(u'0' + value / 10);
        out += static_cast<char16_t>(u'0' + value % 10);
    }
}

// Takes the ticks unchanged; each int64_t value is a valid span.
TalvexTimeSpan TalvexTimeSpan_New(int64_t ticks) { return TalvexTimeSpan{ ticks }; }
TalvexTimeSpan TalvexTimeSpan_New(int32_t hours, int32_t minutes, int32_t seconds) { return CorlibTimeSpan::FromTime(0, hours, minutes, seconds, 0); }
TalvexTimeSpan TalvexTimeSpan_New(int32_t days, int32_t hours, int32_t minutes, int32_t seconds) { return CorlibTimeSpan::FromTime(days, hours, minutes, seconds, 0); }
TalvexTimeSpan TalvexTimeSpan_New(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
{
    return CorlibTimeSpan::FromTime(days, hours, minutes, seconds, milliseconds);
}

// The scale is the milliseconds in a day, so 0.5 gives 43200000 milliseconds. The functions below
// differ only in their scale.
TalvexTimeSpan TalvexTimeSpan_FromDays(double value) { return CorlibTimeSpan::Interval(value, 86400000.0); }
TalvexTimeSpan TalvexTimeSpan_FromHours(double value) { return CorlibTimeSpan::Interval(value, 3600000.0); }
TalvexTimeSpan TalvexTimeSpan_FromMinutes(double value) { return CorlibTimeSpan::Interval(value, 60000.0); }
TalvexTimeSpan TalvexTimeSpan_FromSeconds(double value) { return CorlibTimeSpan::Interval(value, 1000.0); }
TalvexTimeSpan TalvexTimeSpan_FromMilliseconds(double value) { return CorlibTimeSpan::Interval(value, 1.0); }
// Unlike the double versions, this keeps single ticks and cannot fail.
TalvexTimeSpan TalvexTimeSpan_FromTicks(int64_t value) { return TalvexTimeSpan{ value }; }

// Integer division cuts towards zero, so the parts of a negative span are negative or zero: -36
// hours reads as -1 day and -12 hours.
int32_t TalvexTimeSpan_get_Days(TalvexTimeSpan* self) { return static_cast<int32_t>(CorlibTimeSpan::Self(self)->_ticks / kTalvexTicksPerDay); }
// Division comes first, then the remainder drops the full days, leaving -23 to 23. Minutes,
// seconds and milliseconds work the same way.
int32_t TalvexTimeSpan_get_Hours(TalvexTimeSpan* self) { return static_cast<int32_t>(CorlibTimeSpan::Self(self)->_ticks / kTalvexTicksPerHour % 24); }
int32_t TalvexTimeSpan_get_Minutes(TalvexTimeSpan* self) { return static_cast<int32_t>(CorlibTimeSpan::Self(self)->_ticks / kTalvexTicksPerMinute % 60); }
int32_t TalvexTimeSpan_get_Seconds(TalvexTimeSpan* self) { return static_cast<int32_t>(CorlibTimeSpan::Self(self)->_ticks / kTalvexTicksPerSecond % 60); }
int32_t TalvexTimeSpan_get_Milliseconds(TalvexTimeSpan* self) { return static_cast<int32_t>(CorlibTimeSpan::Self(self)->_ticks / kTalvexTicksPerMillisecond % 1000); }
int64_t TalvexTimeSpan_get_Ticks(TalvexTimeSpan* self) { return CorlibTimeSpan::Self(self)->_ticks; }
// The whole span in one unit, fraction included: 36 hours give 1.5 here, where get_Days gives 1.
// The cast comes before the division to keep that fraction.
double TalvexTimeSpan_get_TotalDays(TalvexTimeSpan* self) { return static_cast<double>(CorlibTimeSpan::Self(self)->_ticks) / kTalvexTicksPerDay; }
double TalvexTimeSpan_get_TotalHours(TalvexTimeSpan* self) { return static_cast<double>(CorlibTimeSpan::Self(self)->_ticks) / kTalvexTicksPerHour; }
double TalvexTimeSpan_get_TotalMinutes(TalvexTimeSpan* self) { return static_cast<double>(CorlibTimeSpan::Self(self)->_ticks) / kTalvexTicksPerMinute; }
double TalvexTimeSpan_get_TotalSeconds(TalvexTimeSpan* self) { return static_cast<double>(CorlibTimeSpan::Self(self)->_ticks) / kTalvexTicksPerSecond; }
double TalvexTimeSpan_get_TotalMilliseconds(TalvexTimeSpan* self) { return static_cast<double>(CorlibTimeSpan::Self(self)->_ticks) / kTalvexTicksPerMillisecond; }

TalvexTimeSpan TalvexTimeSpan_Add(TalvexTimeSpan* self, TalvexTimeSpan other)
{
    int64_t result;
    // Signed overflow is undefined in C++, so the builtin does the sum and reports whether it
    // fitted.
    if (__builtin_add_overflow(CorlibTimeSpan::Self(self)->_ticks, other._ticks, &result))
        TalvexRaiseOverflow(CorlibTimeSpan::kTooLong);
    return TalvexTimeSpan{ result };
}

TalvexTimeSpan TalvexTimeSpan_Subtract(TalvexTimeSpan* self, TalvexTimeSpan other)
{
    int64_t result;
    if (__builtin_sub_overflow(CorlibTimeSpan::Self(self)->_ticks, other._ticks, &result))
        TalvexRaiseOverflow(CorlibTimeSpan::kTooLong);
    return TalvexTimeSpan{ result };
}

TalvexTimeSpan TalvexTimeSpan_Negate(TalvexTimeSpan* self)
{
    // INT64_MIN has no positive counterpart in 64 bits. The call to Self also covers the plain use
    // of self below.
    if (CorlibTimeSpan::Self(self)->_ticks == INT64_MIN)
        TalvexRaiseOverflow("Negating the minimum value of a twos complement number is invalid.");
    return TalvexTimeSpan{ -self->_ticks };
}

TalvexTimeSpan TalvexTimeSpan_Duration(TalvexTimeSpan* self)
{
    // Same limit as in Negate: the smallest value has no absolute value that fits.
    if (CorlibTimeSpan::Self(self)->_ticks == INT64_MIN)
        TalvexRaiseOverflow("The duration cannot be returned for TimeSpan.MinValue because the absolute value of TimeSpan.MinValue exceeds the value of TimeSpan.MaxValue.");
    return TalvexTimeSpan{ self->_ticks < 0 ? -self->_ticks : self->_ticks };
}

int32_t TalvexTimeSpan_Compare(TalvexTimeSpan a, TalvexTimeSpan b)
{
    // Compares instead of subtracting, since the difference of two distant spans could overflow
    // and flip the sign.
    return a._ticks < b._ticks ? -1 : (a._ticks > b._ticks ? 1 : 0);
}

bool TalvexTimeSpan_Equals(TalvexTimeSpan* self, TalvexObject* other)
{
    CorlibTimeSpan::Self(self);
    // The class must match exactly before unboxing, so a boxed integer with the same tick count is
    // not equal.
    if (other == nullptr || other->klass != TalvexClassOf<TalvexTimeSpan>())
        return false;
    return static_cast<TalvexTimeSpan*>(TalvexObjectUnbox(other))->_ticks == self->_ticks;
}

int32_t TalvexTimeSpan_GetHashCode(TalvexTimeSpan* self)
{
    int64_t ticks = CorlibTimeSpan::Self(self)->_ticks;
    // Folds the upper half into the lower one, so equal spans get equal hashes, as Equals
    // requires. Ticks of 5 give 5, and ticks of -1 give 0.
    return static_cast<int32_t>(ticks) ^ static_cast<int32_t>(ticks >> 32);
}

// Writes an optional minus sign, days and a dot if there are any, hh:mm:ss, and a fraction if it
// is not zero. 1 day, 2 hours, 3 minutes and 4 seconds give "1.02:03:04".
void TalvexAppendTimeSpan(std::u16string& out, int64_t ticks)
{
    using CorlibTimeSpan::AppendTwoDigits;
    // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude does not fit in
    // int64_t. From here on the parts are non-negative, as AppendTwoDigits needs.
    uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    if (ticks < 0)
        out += u'-';
    uint64_t days = magnitude / kTalvexTicksPerDay;
    uint64_t rest = magnitude % kTalvexTicksPerDay;
    if (days != 0)
    {
        std::string text = std::to_string(days);
        out.append(text.begin(), text.end());
        out += u'.';
    }
    // Full days are already taken out, so this is 0 to 23 without a remainder step.
    AppendTwoDigits(out, static_cast<int64_t>(rest / kTalvexTicksPerHour));
    out += u':';
    AppendTwoDigits(out, static_cast<int64_t>(rest / kTalvexTicksPerMinute % 60));
    out += u':';
    AppendTwoDigits(out, static_cast<int64_t>(rest / kTalvexTicksPerSecond % 60));
    uint64_t fraction = rest % kTalvexTicksPerSecond;
    if (fraction != 0)
    {
        out += u'.';
        std::string text = std::to_string(fraction);
        // Leading zeros keep the fraction's place value. With .NET's 10000000 ticks per second, 1
        // millisecond is 10000 ticks and prints as ".0010000". A fraction has at most seven
        // digits, so the count cannot go below zero.
        out.append(7 - text.size(), u'0');
        out.append(text.begin(), text.end());
    }
}

TalvexString* TalvexTimeSpan_ToString(TalvexTimeSpan* self)
{
    std::u16string out;
    TalvexAppendTimeSpan(out, CorlibTimeSpan::Self(self)->_ticks);
    return TalvexStringFromUtf16(out);
}

namespace CorlibTimeSpan
{
    TalvexTimeSpan FromSecondsStatic(double value) { return TalvexTimeSpan_FromSeconds(value); }
    TalvexTimeSpan Ctor3(int32_t h, int32_t m, int32_t s) { return TalvexTimeSpan_New(h, m, s); }
}

// Registers the type as a value type, so the instance functions receive a pointer to the value.
// TotalDays, TotalHours and TotalMinutes are not in the table and are reached by direct calls
// only.
TALVEX_VALUE_TYPE_CLASS(TalvexTimeSpan, "mscorlib", "System", "TimeSpan", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(_ticks, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("Equals", TalvexTimeSpan_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", TalvexTimeSpan_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", TalvexTimeSpan_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_Ticks", TalvexTimeSpan_get_Ticks, kTalvexMethodPublic);
    TALVEX_METHOD("get_Days", TalvexTimeSpan_get_Days, kTalvexMethodPublic);
    TALVEX_METHOD("get_Hours", TalvexTimeSpan_get_Hours, kTalvexMethodPublic);
    TALVEX_METHOD("get_Minutes", TalvexTimeSpan_get_Minutes, kTalvexMethodPublic);
    TALVEX_METHOD("get_Seconds", TalvexTimeSpan_get_Seconds, kTalvexMethodPublic);
    TALVEX_METHOD("get_Milliseconds", TalvexTimeSpan_get_Milliseconds, kTalvexMethodPublic);
    TALVEX_METHOD("get_TotalSeconds", TalvexTimeSpan_get_TotalSeconds, kTalvexMethodPublic);
    TALVEX_METHOD("get_TotalMilliseconds", TalvexTimeSpan_get_TotalMilliseconds, kTalvexMethodPublic);
    // Registered as static because it makes a new span and takes no instance.
    TALVEX_STATIC_METHOD("FromSeconds", CorlibTimeSpan::FromSecondsStatic, kTalvexMethodPublic);
}

// System.Math over <cmath>.
#include "talvex/corlib/Math.h"

#include <cmath>
#include "talvex/corlib/Exceptions.h"

namespace CorlibMath
{
    // Both integer Abs overloads raise with this text, so the 32-bit and 64-bit cases report the
    // same message.
    const char* const kNegateMinimum = "Negating the minimum value of a twos complement number is invalid.";

    // A value other than kTalvexMidpointAwayFromZero falls through to half-to-even here, so
    // callers that receive a mode run CheckMode first. 2.5 gives 3 away from zero and 2 to even;
    // -2.5 gives -3 and -2.
    double RoundMode(double value, TalvexMidpointRounding mode)
    {
        if (mode == kTalvexMidpointAwayFromZero)
            return std::round(value);
        return std::nearbyint(value);   // the default rounding mode: half to even
    }

    // An enum variable with an int32_t base can hold a number such as 7 through a cast, so both
    // legal values are tested explicitly.
    void CheckMode(TalvexMidpointRounding mode)
    {
        if (mode != kTalvexMidpointToEven && mode != kTalvexMidpointAwayFromZero)
            TalvexRaiseArgument("The value is not valid for this usage of the type MidpointRounding.", "mode");
    }
}

int32_t TalvexMath_Abs(int32_t value)
{
    // INT32_MIN is -2147483648 and its counterpart 2147483648 does not fit, so negating it would
    // be signed overflow, which is undefined in C++. The test must stay ahead of the negation.
    if (value == INT32_MIN)
        TalvexRaiseOverflow(CorlibMath::kNegateMinimum);
    return value < 0 ? -value : value;
}
int64_t TalvexMath_Abs(int64_t value)
{
    if (value == INT64_MIN)
        TalvexRaiseOverflow(CorlibMath::kNegateMinimum);
    return value < 0 ? -value : value;
}
// The floating-point forms need no range check: fabs clears the sign, so -0.0 gives 0.0, and NaN
// stays NaN.
float TalvexMath_Abs(float value) { return std::fabs(value); }
double TalvexMath_Abs(double value) { return std::fabs(value); }
int32_t TalvexMath_Max(int32_t a, int32_t b) { return a > b ? a : b; }
int64_t TalvexMath_Max(int64_t a, int64_t b) { return a > b ? a : b; }
// Ordered comparisons with NaN are false, so without the isnan tests Max(NaN, 1) would pick b and
// return 1.
float TalvexMath_Max(float a, float b) { return std::isnan(a) || std::isnan(b) ? NAN : (a > b ? a : b); }
double TalvexMath_Max(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : (a > b ? a : b); }
int32_t TalvexMath_Min(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t TalvexMath_Min(int64_t a, int64_t b) { return a < b ? a : b; }
float TalvexMath_Min(float a, float b) { return std::isnan(a) || std::isnan(b) ? NAN : (a < b ? a : b); }
double TalvexMath_Min(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : (a < b ? a : b); }
int32_t TalvexMath_Sign(int32_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int32_t TalvexMath_Sign(double value)
{
    // NaN would fail both comparisons below and come out as 0, the answer for zero, so it is
    // raised first. Negative zero does give 0.
    if (std::isnan(value))
        TalvexRaiseClass(TalvexClassOf<TalvexArithmeticException>(), "Function does not accept floating point Not-a-Number values.");
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// The three differ on negative input: -1.5 gives -2 with Floor, and -1 with both Ceiling and
// Truncate.
double TalvexMath_Floor(double value) { return std::floor(value); }
double TalvexMath_Ceiling(double value) { return std::ceil(value); }
double TalvexMath_Truncate(double value) { return std::trunc(value); }
// Makes the same call as the half-to-even branch of RoundMode: 0.5 gives 0 and 1.5 gives 2.
double TalvexMath_Round(double value) { return std::nearbyint(value); }

double TalvexMath_Round(double value, int32_t digits)
{
    return TalvexMath_Round(value, digits, kTalvexMidpointToEven);
}

// The type of the second argument selects the overload: an int32_t means digits, an enumerator
// means a mode. Passing a plain 1 therefore asks for one decimal, not for rounding away from zero.
double TalvexMath_Round(double value, TalvexMidpointRounding mode)
{
    CorlibMath::CheckMode(mode);
    return CorlibMath::RoundMode(value, mode);
}

// Scales by 10^digits, rounds to a whole number and scales back. 1.25 with one digit becomes 12.5,
// then 12 or 13 by mode, and returns 1.2 or 1.3.
double TalvexMath_Round(double value, int32_t digits, TalvexMidpointRounding mode)
{
    if (digits < 0 || digits > 15)
        TalvexRaiseArgumentOutOfRange("digits", "Rounding digits must be between 0 and 15, inclusive.");
    CorlibMath::CheckMode(mode);
    // From 1e16 up, neighbouring doubles are at least 2 apart, so there is no fraction to round.
    // Returning early also keeps the product finite: 1e300 times 1e15 would be infinity. NaN fails
    // this test and passes through the arithmetic as NaN.
    if (std::fabs(value) >= 1e16)
        return value;
    double power = std::pow(10.0, digits);
    return CorlibMath::RoundMode(value * power, mode) / power;
}

// Arguments outside the domain are not raised: Sqrt(-1) and Log(-1) give NaN, and Log(0) gives
// negative infinity.
double TalvexMath_Sqrt(double value) { return std::sqrt(value); }
double TalvexMath_Pow(double x, double y) { return std::pow(x, y); }
double TalvexMath_Exp(double value) { return std::exp(value); }
double TalvexMath_Log(double value) { return std::log(value); }

double TalvexMath_Log(double value, double newBase)
{
    // These bases would give a misleading quotient: log(1) is 0, so base 1 would divide by zero,
    // and base 0 or infinity has an infinite logarithm, which would turn the result into zero. A
    // value of 1 is let through for bases 0 and infinity, as its logarithm is 0.
    if (std::isnan(value) || std::isnan(newBase) || newBase == 1.0 || (value != 1.0 && (newBase == 0.0 || std::isinf(newBase))))
        return NAN;
    return std::log(value) / std::log(newBase);
}

double TalvexMath_Log10(double value) { return std::log10(value); }
double TalvexMath_Sin(double value) { return std::sin(value); }
double TalvexMath_Cos(double value) { return std::cos(value); }
double TalvexMath_Tan(double value) { return std::tan(value); }
double TalvexMath_Asin(double value) { return std::asin(value); }
double TalvexMath_Acos(double value) { return std::acos(value); }
double TalvexMath_Atan(double value) { return std::atan(value); }
double TalvexMath_Atan2(double y, double x) { return std::atan2(y, x); }

TALVEX_ENUM_CLASS(TalvexMidpointRounding, "mscorlib", "System", "MidpointRounding");

namespace CorlibMath
{
    // TalvexMath_Abs and its like are overloaded, so their bare names do not identify one
    // function. These wrappers have a single signature each and can be passed to the registration
    // below.
    int32_t AbsInt(int32_t value) { return TalvexMath_Abs(value); }
    double AbsDouble(double value) { return TalvexMath_Abs(value); }
    int32_t MaxInt(int32_t a, int32_t b) { return TalvexMath_Max(a, b); }
    double MaxDouble(double a, double b) { return TalvexMath_Max(a, b); }
    int32_t MinInt(int32_t a, int32_t b) { return TalvexMath_Min(a, b); }
    double MinDouble(double a, double b) { return TalvexMath_Min(a, b); }
    double Round1(double value) { return TalvexMath_Round(value); }
    double Round2(double value, int32_t digits) { return TalvexMath_Round(value, digits); }
}

// Sealed together with abstract is how metadata describes a static class. Functions with just one
// overload, such as TalvexMath_Floor, are registered directly; the others go through the wrappers
// above.
TALVEX_CLASS(TalvexMath, TalvexObject, "mscorlib", "System", "Math", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrAbstract)
{
    TALVEX_STATIC_METHOD("Abs", CorlibMath::AbsInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Abs", CorlibMath::AbsDouble, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Max", CorlibMath::MaxInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Max", CorlibMath::MaxDouble, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Min", CorlibMath::MinInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Min", CorlibMath::MinDouble, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Round", CorlibMath::Round1, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Round", CorlibMath::Round2, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Floor", TalvexMath_Floor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Ceiling", TalvexMath_Ceiling, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Sqrt", TalvexMath_Sqrt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Pow", TalvexMath_Pow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Sin", TalvexMath_Sin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Cos", TalvexMath_Cos, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Atan2", TalvexMath_Atan2, kTalvexMethodPublic);
}

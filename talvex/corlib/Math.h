/*
 * Declares arithmetic as free functions that native code can call directly, with a class and an
 * enum that stand for the managed types. The argument types select among the int32_t, int64_t,
 * float and double forms. The functions share no state, so they can be called in any order.
 */
#pragma once
// System.Math. Round without a mode rounds half to even; Abs of the smallest integer and
// Sign of NaN raise System.OverflowException and System.ArithmeticException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include "talvex/TalvexRegistration.h"

// The arithmetic itself is in the free functions below, not in this type.
struct TalvexMath : TalvexObject
{
    TALVEX_MEMBERS_TalvexMath TALVEX_OBJECT(TalvexMath);
};

enum TalvexMidpointRounding : int32_t
{
    // These numbers equal those of the managed enum, so a value can cross over as a plain int32_t.
    kTalvexMidpointToEven = 0,
    kTalvexMidpointAwayFromZero = 1,
};
TALVEX_DECLARE_ENUM(TalvexMidpointRounding);

// A const at namespace scope has internal linkage, so several source files can include this header
// without a duplicate definition.
const double kTalvexMathPI = 3.14159265358979323846;
const double kTalvexMathE = 2.7182818284590452354;

int32_t TalvexMath_Abs(int32_t value);
int64_t TalvexMath_Abs(int64_t value);
float TalvexMath_Abs(float value);
double TalvexMath_Abs(double value);
// Both arguments need the same type: an int32_t paired with an int64_t is ambiguous and does not
// compile.
int32_t TalvexMath_Max(int32_t a, int32_t b);
int64_t TalvexMath_Max(int64_t a, int64_t b);
float TalvexMath_Max(float a, float b);     // NaN if either is NaN
double TalvexMath_Max(double a, double b);
int32_t TalvexMath_Min(int32_t a, int32_t b);
int64_t TalvexMath_Min(int64_t a, int64_t b);
float TalvexMath_Min(float a, float b);
double TalvexMath_Min(double a, double b);
int32_t TalvexMath_Sign(int32_t value);
int32_t TalvexMath_Sign(double value);
double TalvexMath_Floor(double value);
double TalvexMath_Ceiling(double value);
double TalvexMath_Truncate(double value);
double TalvexMath_Round(double value);
double TalvexMath_Round(double value, int32_t digits);
double TalvexMath_Round(double value, TalvexMidpointRounding mode);
// digits must be from 0 to 15 and is checked before mode.
double TalvexMath_Round(double value, int32_t digits, TalvexMidpointRounding mode);
double TalvexMath_Sqrt(double value);
double TalvexMath_Pow(double x, double y);
double TalvexMath_Exp(double value);
double TalvexMath_Log(double value);
double TalvexMath_Log(double value, double newBase);
double TalvexMath_Log10(double value);
double TalvexMath_Sin(double value);
double TalvexMath_Cos(double value);
double TalvexMath_Tan(double value);
double TalvexMath_Asin(double value);
double TalvexMath_Acos(double value);
double TalvexMath_Atan(double value);
double TalvexMath_Atan2(double y, double x);

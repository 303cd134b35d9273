#pragma once
// Formatting and parsing of numbers with the invariant culture: the engine under
// Int32/Int64/Single/Double ToString, Parse and TryParse, String.Format items and
// StringBuilder.AppendFormat. Standard formats: G, F, N, D, X, E, P, R with an optional
// precision; anything else is a custom pattern of '0', '#', '.', ',', '%', quoted and
// escaped literals and up to three ';' sections. A bad format raises System.FormatException.
#include <cstdint>
#include <string>
#include <string_view>
#include "talvex/TalvexObject.h"

// `bits` is the width of the integer type (8, 16, 32 or 64): the X format shows a negative
// value in two's complement of that width.
void TalvexFormatInt64(std::u16string& out, int64_t value, std::u16string_view format, int bits);
void TalvexFormatUInt64(std::u16string& out, uint64_t value, std::u16string_view format);
// A Single formats from 7 significant digits, a Double from 15 (R: as many as round-trip).
void TalvexFormatDouble(std::u16string& out, double value, std::u16string_view format, bool isSingle);

enum TalvexParseResult
{
    kTalvexParseOk = 0,
    kTalvexParseBadFormat,
    kTalvexParseOverflow,
};
// Whitespace, an optional sign, decimal digits, whitespace; within [minimum, maximum].
TalvexParseResult TalvexParseInteger(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& value);
// Also thousands separators, a decimal point, an exponent, "Infinity", "-Infinity", "NaN".
// A finite text beyond the type's range overflows.
TalvexParseResult TalvexParseFloating(std::u16string_view text, bool isSingle, double& value);

// Managed entry points (System.Int32, System.Int64, System.Single, System.Double, System.Boolean).
TalvexString* TalvexInt32_ToString(int32_t value);
TalvexString* TalvexInt32_ToString(int32_t value, TalvexString* format);
int32_t TalvexInt32_Parse(TalvexString* text);
bool TalvexInt32_TryParse(TalvexString* text, int32_t& result);
TalvexString* TalvexInt64_ToString(int64_t value);
TalvexString* TalvexInt64_ToString(int64_t value, TalvexString* format);
int64_t TalvexInt64_Parse(TalvexString* text);
bool TalvexInt64_TryParse(TalvexString* text, int64_t& result);
TalvexString* TalvexSingle_ToString(float value);
TalvexString* TalvexSingle_ToString(float value, TalvexString* format);
float TalvexSingle_Parse(TalvexString* text);
bool TalvexSingle_TryParse(TalvexString* text, float& result);
TalvexString* TalvexDouble_ToString(double value);
TalvexString* TalvexDouble_ToString(double value, TalvexString* format);
double TalvexDouble_Parse(TalvexString* text);
bool TalvexDouble_TryParse(TalvexString* text, double& result);
// "True" / "False"; parsing ignores case and surrounding whitespace.
TalvexString* TalvexBoolean_ToString(bool value);
bool TalvexBoolean_Parse(TalvexString* text);
bool TalvexBoolean_TryParse(TalvexString* text, bool& result);

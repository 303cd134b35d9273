#pragma once
// System.Convert. Conversions to integers round half to even and raise
// System.OverflowException out of range; strings parse with the invariant culture (null
// converts to zero or false); an object that is not a number, string or boolean raises
// System.InvalidCastException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include "talvex/TalvexChecked.h"

struct TalvexConvert : TalvexObject
{
    TALVEX_MEMBERS_TalvexConvert TALVEX_OBJECT(TalvexConvert);
};

int32_t TalvexConvert_ToInt32(int32_t value);
int32_t TalvexConvert_ToInt32(double value);
int32_t TalvexConvert_ToInt32(float value);
int32_t TalvexConvert_ToInt32(int64_t value);
int32_t TalvexConvert_ToInt32(bool value);
int32_t TalvexConvert_ToInt32(TalvexString* value);
int32_t TalvexConvert_ToInt32(TalvexObject* value);
int64_t TalvexConvert_ToInt64(double value);
int64_t TalvexConvert_ToInt64(TalvexString* value);
int64_t TalvexConvert_ToInt64(TalvexObject* value);
float TalvexConvert_ToSingle(TalvexString* value);
float TalvexConvert_ToSingle(TalvexObject* value);
double TalvexConvert_ToDouble(TalvexString* value);
double TalvexConvert_ToDouble(TalvexObject* value);
bool TalvexConvert_ToBoolean(TalvexString* value);
bool TalvexConvert_ToBoolean(TalvexObject* value);
// Null gives the empty string.
TalvexString* TalvexConvert_ToString(TalvexObject* value);
// In base 2, 8, 10 or 16 (negative values in two's complement except in base 10).
TalvexString* TalvexConvert_ToString(int32_t value, int32_t toBase);
TalvexString* TalvexConvert_ToBase64String(TalvexArrayOf<uint8_t>* bytes);
// White space is ignored; anything else that is not Base64 raises System.FormatException.
TalvexArrayOf<uint8_t>* TalvexConvert_FromBase64String(TalvexString* text);

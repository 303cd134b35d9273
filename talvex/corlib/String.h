#pragma once
// System.String members. Strings are immutable: every operation returns a new string (or
// the same one when nothing changes). Comparison and search are ordinal except Compare,
// which orders like the invariant culture for letters (case-insensitive first, then lower
// case before upper case).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include "talvex/TalvexMemberForms.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

// The characters of a string; null gives an empty view.
inline std::u16string_view TalvexStringView(const TalvexString* string)
{
    return string != nullptr ? std::u16string_view(string->Chars(), static_cast<size_t>(string->length)) : std::u16string_view();
}
TalvexString* TalvexStringFromUtf16(std::u16string_view text);

enum TalvexStringSplitOptions : int32_t
{
    kTalvexSplitNone = 0,
    kTalvexSplitRemoveEmptyEntries = 1,
};
TALVEX_DECLARE_ENUM(TalvexStringSplitOptions);

// String.Empty.
TalvexString* TalvexString_Empty();
// new string(char[]), new string(char, count).
TalvexString* TalvexString_New(TalvexArrayOf<char16_t>* characters);
TalvexString* TalvexString_New(char16_t c, int32_t count);

// s.Length: unlike TalvexStringLength, a null string raises System.NullReferenceException.
inline int32_t TalvexString_get_Length(TalvexString* self)
{
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self->length;
}
// s.Equals(t), the instance form: ordinal; a null receiver raises.
bool TalvexStringEqualsValue(TalvexString* self, TalvexString* value);

bool TalvexString_IsNullOrEmpty(TalvexString* value);
bool TalvexString_IsNullOrWhiteSpace(TalvexString* value);
char16_t TalvexString_GetChars(TalvexString* self, int32_t index);
TalvexArrayOf<char16_t>* TalvexString_ToCharArray(TalvexString* self);

// Equality is ordinal; null equals only null.
bool TalvexString_Equals(TalvexString* a, TalvexString* b);
bool TalvexString_op_Equality(TalvexString* a, TalvexString* b);
bool TalvexString_op_Inequality(TalvexString* a, TalvexString* b);
// Negative, zero or positive; null sorts first.
int32_t TalvexString_Compare(TalvexString* a, TalvexString* b);
int32_t TalvexString_Compare(TalvexString* a, TalvexString* b, bool ignoreCase);
int32_t TalvexString_CompareOrdinal(TalvexString* a, TalvexString* b);
int32_t TalvexString_CompareTo(TalvexString* self, TalvexString* other);
int32_t TalvexString_GetHashCode(TalvexString* self);
int32_t TalvexStringHash(std::u16string_view text);

// A null part counts as empty.
TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b);
TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b, TalvexString* c);
TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b, TalvexString* c, TalvexString* d);
TalvexString* TalvexString_Concat(TalvexObject* a, TalvexObject* b);
TalvexString* TalvexString_Concat(TalvexArrayOf<TalvexString*>* values);
TalvexString* TalvexString_ConcatObjects(TalvexArrayOf<TalvexObject*>* values);
TalvexString* TalvexString_Join(TalvexString* separator, TalvexArrayOf<TalvexString*>* values);

// Composite formatting: "{index[,alignment][:format]}", "{{" and "}}" for braces.
TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0);
TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0, TalvexObject* arg1);
TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0, TalvexObject* arg1, TalvexObject* arg2);
TalvexString* TalvexString_Format(TalvexString* format, TalvexArrayOf<TalvexObject*>* args);
// Appends the composite formatting of `format` with `args` (a null arg shows as empty).
void TalvexAppendFormat(std::u16string& out, std::u16string_view format, TalvexObject* const* args, int32_t count);

TalvexString* TalvexString_Substring(TalvexString* self, int32_t startIndex);
TalvexString* TalvexString_Substring(TalvexString* self, int32_t startIndex, int32_t length);
int32_t TalvexString_IndexOf(TalvexString* self, char16_t value);
int32_t TalvexString_IndexOf(TalvexString* self, char16_t value, int32_t startIndex);
int32_t TalvexString_IndexOf(TalvexString* self, TalvexString* value);
int32_t TalvexString_IndexOf(TalvexString* self, TalvexString* value, int32_t startIndex);
int32_t TalvexString_IndexOfAny(TalvexString* self, TalvexArrayOf<char16_t>* anyOf);
int32_t TalvexString_LastIndexOf(TalvexString* self, char16_t value);
int32_t TalvexString_LastIndexOf(TalvexString* self, TalvexString* value);
bool TalvexString_Contains(TalvexString* self, TalvexString* value);
bool TalvexString_StartsWith(TalvexString* self, TalvexString* value);
bool TalvexString_EndsWith(TalvexString* self, TalvexString* value);

TalvexString* TalvexString_Replace(TalvexString* self, char16_t oldChar, char16_t newChar);
// A null newValue removes every occurrence.
TalvexString* TalvexString_Replace(TalvexString* self, TalvexString* oldValue, TalvexString* newValue);
TalvexString* TalvexString_Insert(TalvexString* self, int32_t startIndex, TalvexString* value);
TalvexString* TalvexString_Remove(TalvexString* self, int32_t startIndex);
TalvexString* TalvexString_Remove(TalvexString* self, int32_t startIndex, int32_t count);
TalvexString* TalvexString_PadLeft(TalvexString* self, int32_t totalWidth, char16_t paddingChar = u' ');
TalvexString* TalvexString_PadRight(TalvexString* self, int32_t totalWidth, char16_t paddingChar = u' ');

TalvexString* TalvexString_ToUpper(TalvexString* self);
TalvexString* TalvexString_ToLower(TalvexString* self);
// Without characters (or null): white space.
TalvexString* TalvexString_Trim(TalvexString* self);
TalvexString* TalvexString_Trim(TalvexString* self, TalvexArrayOf<char16_t>* trimChars);
TalvexString* TalvexString_TrimStart(TalvexString* self, TalvexArrayOf<char16_t>* trimChars);
TalvexString* TalvexString_TrimEnd(TalvexString* self, TalvexArrayOf<char16_t>* trimChars);

// Separators null or empty: white space. count limits the pieces; the last holds the rest.
TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator);
TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator, int32_t count);
TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator, TalvexStringSplitOptions options);
TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<TalvexString*>* separator, TalvexStringSplitOptions options);

// String.Format with its arguments as managed code boxes them: TalvexString::Format("{0:F2} m", d).
// Objects alone take the plain forms.
template<typename... P>
    requires(sizeof...(P) > 0) && (!(std::is_convertible_v<const P&, TalvexObject*> && ...))
inline TalvexString* TalvexString_Format(TalvexString* format, const P&... args)
{
    return TalvexString_Format(format, TalvexParams(args...));
}

// The string's static members (TalvexString::IsNullOrEmpty(s)), after the forms they forward to;
// its struct is the object model's own (talvex/TalvexObject.h).
TALVEX_STATICS_TalvexString(TalvexString)

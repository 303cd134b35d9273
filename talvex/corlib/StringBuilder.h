/*
 * Declares a mutable UTF-16 text and the free functions that create, edit and read it. The text
 * sits at the front of one array, and a separate count marks where it ends. Append functions turn
 * their value into UTF-16 and meet in AppendText, which grows the array when the text no longer
 * fits. Edits change the builder in place, and ToString turns all or part of the text into a
 * string.
 */
#pragma once
// System.Text.StringBuilder: a growable character buffer. Indexes and lengths outside the
// text raise System.ArgumentOutOfRangeException.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <string_view>
#include "talvex/TalvexChecked.h"

// The text length never exceeds the array's length, and units beyond it have no defined meaning.
struct TalvexStringBuilder : TalvexObject
{
    // Replaced by a larger array on growth, so pointers into it do not outlast an edit.
    TalvexArrayOf<char16_t>* m_ChunkChars;
    // Counts UTF-16 units, so a character outside the basic plane takes two.
    int32_t m_ChunkLength;
    // Upper limit for growth, checked on each request for room; New sets it to INT32_MAX.
    int32_t m_MaxCapacity;
    TALVEX_MEMBERS_TalvexStringBuilder TALVEX_OBJECT(TalvexStringBuilder);
};

TalvexStringBuilder* TalvexStringBuilder_New();
TalvexStringBuilder* TalvexStringBuilder_New(int32_t capacity);
TalvexStringBuilder* TalvexStringBuilder_New(TalvexString* value);

int32_t TalvexStringBuilder_get_Length(TalvexStringBuilder* self);
// A longer length pads with '\0'.
void TalvexStringBuilder_set_Length(TalvexStringBuilder* self, int32_t value);
// There is no setter here; capacity follows from New and from growth.
int32_t TalvexStringBuilder_get_Capacity(TalvexStringBuilder* self);
char16_t TalvexStringBuilder_get_Chars(TalvexStringBuilder* self, int32_t index);
void TalvexStringBuilder_set_Chars(TalvexStringBuilder* self, int32_t index, char16_t value);

// Each returns the builder itself.
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, TalvexString* value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, char16_t value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, char16_t value, int32_t repeatCount);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, int32_t value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, int64_t value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, float value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, double value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, bool value);
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, TalvexObject* value);
// Takes a view, so literals and native strings need no managed string.
TalvexStringBuilder* TalvexStringBuilder_AppendText(TalvexStringBuilder* self, std::u16string_view text);
TalvexStringBuilder* TalvexStringBuilder_AppendLine(TalvexStringBuilder* self);
TalvexStringBuilder* TalvexStringBuilder_AppendLine(TalvexStringBuilder* self, TalvexString* value);
TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexObject* arg0);
TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexObject* arg0, TalvexObject* arg1);
TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexArrayOf<TalvexObject*>* args);
// The index may equal the length, unlike in get_Chars.
TalvexStringBuilder* TalvexStringBuilder_Insert(TalvexStringBuilder* self, int32_t index, TalvexString* value);
TalvexStringBuilder* TalvexStringBuilder_Remove(TalvexStringBuilder* self, int32_t startIndex, int32_t length);
TalvexStringBuilder* TalvexStringBuilder_Replace(TalvexStringBuilder* self, TalvexString* oldValue, TalvexString* newValue);
// Works in place and keeps the length.
TalvexStringBuilder* TalvexStringBuilder_Replace(TalvexStringBuilder* self, char16_t oldChar, char16_t newChar);
TalvexStringBuilder* TalvexStringBuilder_Clear(TalvexStringBuilder* self);
TalvexString* TalvexStringBuilder_ToString(TalvexStringBuilder* self);
TalvexString* TalvexStringBuilder_ToString(TalvexStringBuilder* self, int32_t startIndex, int32_t length);

#pragma once
// HashtableHelper: the key-value text of the downloaded tables, "key{value}key{value}..." with
// the callers' separators. Line breaks and tabs are dropped first; a piece that does not split
// into exactly one key and one value is skipped; a later key replaces an earlier one.
#include "talvex/Talvex.h"
#include "talvex/corlib/Dictionary.h"

typedef TalvexDictionary<TalvexString*, TalvexString*> StringTable;

struct HashtableHelper : TalvexObject
{
    // Raises System.NullReferenceException for a null text.
    static StringTable* ParseStrToTable(TalvexString* text, char16_t entrySeparator, char16_t pairSeparator);

    TALVEX_OBJECT(HashtableHelper);
};

/*
 * Turns delimited text into a string table with two levels of Split: first into entries, then each
 * entry into key and value. With '}' and '{' as separators, "a{1}b{2}" gives "a{1" and "b{2", so
 * the table holds a=1 and b=2.
 */
#include "game/HashtableHelper.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMemberForms.h"

namespace
{
// Deleted from the text before it is split, in this order.
const char* const kHashtableDroppedTexts[] = {"\r", "\n", "\t"};

TalvexArrayOf<char16_t>* HashtableHelper_Separator(char16_t separator)
{
    TalvexArrayOf<char16_t>* separators = TalvexArrayNewOf<char16_t>(1);
    TalvexArraySet(separators, 0, separator);
    return separators;
}
} // namespace

StringTable* HashtableHelper::ParseStrToTable(TalvexString* text, char16_t entrySeparator, char16_t pairSeparator)
{
    StringTable* table = TalvexDictionary_New<TalvexString*, TalvexString*>();
    TalvexString* cleaned = ::TalvexSelf(text);
    for (const char* dropped : kHashtableDroppedTexts)
        cleaned = cleaned->Replace(dropped, TalvexString::Empty());
    TalvexArrayOf<TalvexString*>* entries = cleaned->Split(HashtableHelper_Separator(entrySeparator));
    // Made once here because each entry is split at the same character.
    TalvexArrayOf<char16_t>* pairSeparators = HashtableHelper_Separator(pairSeparator);
    for (uintptr_t i = 0; i < entries->length; ++i)
    {
        TalvexArrayOf<TalvexString*>* pair = TalvexArrayGet(entries, intptr_t(i))->Split(pairSeparators);
        // An entry "a{1{2" gives three parts and is left out whole.
        if (pair->length == 2)
            table->set_Item(TalvexArrayGet(pair, 0), TalvexArrayGet(pair, 1));
    }
    return table;
}

#include "HashtableHelper.talvex.h"

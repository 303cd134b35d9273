#pragma once
// StringHelper: text digests and Base64 over a text's UTF-8 bytes.
#include "talvex/Talvex.h"

struct StringHelper : TalvexObject
{
    // The MD5 digest as 32 lower-case hexadecimal digits.
    static TalvexString* MD5(TalvexString* text);
    static TalvexString* ToBase64(TalvexString* text);
    // Raises System.FormatException for text that is not Base64.
    static TalvexString* FromBase64(TalvexString* text);
    TALVEX_OBJECT(StringHelper);
};

#pragma once
// StringHelper: text digests and Base64 over a text's UTF-8 bytes.
#include "talvex/Talvex.h"

// The MD5 digest as 32 lower-case hexadecimal digits.
TalvexString* StringHelper_MD5(TalvexString* text);
TalvexString* StringHelper_ToBase64(TalvexString* text);
// Raises System.FormatException for text that is not Base64.
TalvexString* StringHelper_FromBase64(TalvexString* text);

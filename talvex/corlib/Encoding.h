#pragma once
// System.Text.Encoding with the encodings of the core library: UTF-8 (System.Text.UTF8Encoding),
// US-ASCII, ISO-8859-1, UTF-16 in both byte orders and little-endian UTF-32. Decoding never
// fails: UTF-8 gives U+FFFD for invalid bytes, ASCII '?' for bytes above 0x7F, UTF-16 and
// UTF-32 U+FFFD for a cut last unit or a value that is no character. Encoding gives '?' for a
// character the target cannot hold (ASCII, ISO-8859-1) and U+FFFD for an unpaired surrogate. No
// byte-order mark is read or written.
#include "talvex/corlib/CorlibMemberLists.h"
#include "talvex/TalvexMemberForms.h"
#include <cstdint>
#include "talvex/TalvexChecked.h"

struct TalvexEncoding : TalvexObject
{
    int32_t codePage; // 0 (an instance made before code pages existed) is UTF-8
    TALVEX_MEMBERS_TalvexEncoding TALVEX_OBJECT(TalvexEncoding);
};

struct TalvexUTF8Encoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexUTF8Encoding);
};
struct TalvexASCIIEncoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexASCIIEncoding);
};
struct TalvexLatin1Encoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexLatin1Encoding);
};
struct TalvexUnicodeEncoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexUnicodeEncoding);
};
struct TalvexUTF32Encoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexUTF32Encoding);
};

// Encoding.UTF8 and its siblings: one shared instance each.
TalvexEncoding* TalvexEncoding_get_UTF8();
TalvexEncoding* TalvexEncoding_get_ASCII();
TalvexEncoding* TalvexEncoding_get_Unicode();
TalvexEncoding* TalvexEncoding_get_BigEndianUnicode();
TalvexEncoding* TalvexEncoding_get_UTF32();
// Encoding.GetEncoding(name): the web name or an alias, any case ("utf-8", "us-ascii",
// "ascii", "iso-8859-1", "latin1", "utf-16", "unicode", "utf-16le", "utf-16be",
// "unicodefffe", "utf-32", "utf-32le"). Null raises ArgumentNullException; a name of no
// encoding here raises ArgumentException "'<name>' is not a supported encoding name.".
TalvexEncoding* TalvexEncoding_GetEncoding(TalvexString* name);
// "utf-8", "us-ascii", "iso-8859-1", "utf-16", "utf-16BE", "utf-32".
TalvexString* TalvexEncoding_get_WebName(TalvexEncoding* self);
int32_t TalvexEncoding_get_CodePage(TalvexEncoding* self);
TalvexArrayOf<uint8_t>* TalvexEncoding_GetBytes(TalvexEncoding* self, TalvexString* text);
int32_t TalvexEncoding_GetByteCount(TalvexEncoding* self, TalvexString* text);
TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes);
TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count);

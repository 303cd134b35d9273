#pragma once
// System.Text.Encoding with its one encoding, UTF-8 (System.Text.UTF8Encoding): invalid
// bytes decode to U+FFFD, unpaired surrogates encode as U+FFFD; no byte-order mark.
#include <cstdint>
#include "talvex/TalvexChecked.h"

struct TalvexEncoding : TalvexObject
{
    TALVEX_OBJECT(TalvexEncoding);
};

struct TalvexUTF8Encoding : TalvexEncoding
{
    TALVEX_OBJECT(TalvexUTF8Encoding);
};

// Encoding.UTF8: one shared instance.
TalvexEncoding* TalvexEncoding_get_UTF8();
TalvexArrayOf<uint8_t>* TalvexEncoding_GetBytes(TalvexEncoding* self, TalvexString* text);
int32_t TalvexEncoding_GetByteCount(TalvexEncoding* self, TalvexString* text);
TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes);
TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count);

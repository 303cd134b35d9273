/*
 * Turns text into UTF-8 bytes before digesting or encoding it, so the results rest on the
 * characters and not on how the string is stored; FromBase64 reverses ToBase64.
 */
#include "game/StringHelper.h"
#include <string>
#include "scripting/engine/Digest.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Convert.h"
#include "talvex/corlib/Encoding.h"

TalvexString* StringHelper::MD5(TalvexString* text)
{
    TalvexArrayOf<uint8_t>* digest = KyrelEngine::MD5_ComputeHash(TalvexEncoding_GetBytes(TalvexEncoding::UTF8(), text));
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : TalvexEach(digest))
    {
        // The high four bits come first, so byte 0x4f adds '4' and then 'f'.
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return TalvexStringNew(hex.c_str());
}

TalvexString* StringHelper::ToBase64(TalvexString* text)
{
    return TalvexConvert::ToBase64String(TalvexEncoding_GetBytes(TalvexEncoding::UTF8(), text));
}

TalvexString* StringHelper::FromBase64(TalvexString* text)
{
    return TalvexEncoding_GetString(TalvexEncoding::UTF8(), TalvexConvert::FromBase64String(text));
}

#include "StringHelper.talvex.h"

#include "game/StringHelper.h"
#include <string>
#include "scripting/engine/Digest.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Convert.h"
#include "talvex/corlib/Encoding.h"

TalvexString* StringHelper_MD5(TalvexString* text)
{
    TalvexArrayOf<uint8_t>* digest = KyrelEngine::MD5_ComputeHash(TalvexEncoding_GetBytes(TalvexEncoding::UTF8(), text));
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uintptr_t i = 0; i < digest->length; ++i)
    {
        const uint8_t byte = TalvexArrayGet(digest, intptr_t(i));
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return TalvexStringNew(hex.c_str());
}

TalvexString* StringHelper_ToBase64(TalvexString* text)
{
    return TalvexConvert::ToBase64String(TalvexEncoding_GetBytes(TalvexEncoding::UTF8(), text));
}

TalvexString* StringHelper_FromBase64(TalvexString* text)
{
    return TalvexEncoding_GetString(TalvexEncoding::UTF8(), TalvexConvert::FromBase64String(text));
}

struct StringHelper : TalvexObject { TALVEX_OBJECT(StringHelper); };
TALVEX_CLASS(StringHelper, TalvexObject, "Assembly-CSharp", "", "StringHelper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("MD5", StringHelper_MD5, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ToBase64", StringHelper_ToBase64, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FromBase64", StringHelper_FromBase64, kTalvexMethodPublic);
}

// System.Text.Encoding.UTF8 over the runtime's own UTF-8 conversions.
#include "talvex/corlib/Encoding.h"

#include <cstring>
#include <string>
#include "talvex/corlib/Exceptions.h"

namespace CorlibEncoding
{
    struct Statics
    {
        TalvexEncoding* utf8Encoding;
    };

    void StaticConstructor()
    {
        TalvexStaticsOf<Statics, TalvexEncoding>()->utf8Encoding = TalvexNew<TalvexEncoding>(TalvexClassOf<TalvexUTF8Encoding>());
    }

    std::string Utf8(TalvexEncoding* self, TalvexString* text, const char* param)
    {
        TalvexSelf(self);
        if (text == nullptr)
            TalvexRaiseArgumentNull(param);
        return TalvexStringToUtf8(text);
    }
}

TalvexEncoding* TalvexEncoding_get_UTF8()
{
    return TalvexStaticsOf<CorlibEncoding::Statics, TalvexEncoding>()->utf8Encoding;
}

TalvexArrayOf<uint8_t>* TalvexEncoding_GetBytes(TalvexEncoding* self, TalvexString* text)
{
    std::string bytes = CorlibEncoding::Utf8(self, text, "s");
    TalvexArrayOf<uint8_t>* array = TalvexArrayNewOf<uint8_t>(static_cast<intptr_t>(bytes.size()));
    if (!bytes.empty())
        memcpy(array->Elements(), bytes.data(), bytes.size());
    return array;
}

int32_t TalvexEncoding_GetByteCount(TalvexEncoding* self, TalvexString* text)
{
    return static_cast<int32_t>(CorlibEncoding::Utf8(self, text, "chars").size());
}

TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes)
{
    TalvexSelf(self);
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    return TalvexStringNewLength(bytes->Elements(), static_cast<uint32_t>(bytes->length));
}

TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count)
{
    TalvexSelf(self);
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    if (index < 0 || count < 0)
        TalvexRaiseArgumentOutOfRange(index < 0 ? "index" : "count", "Non-negative number required.");
    if (static_cast<uintptr_t>(index) + static_cast<uintptr_t>(count) > bytes->length)
        TalvexRaiseArgumentOutOfRange("bytes", "Index and count must refer to a location within the buffer.");
    return TalvexStringNewLength(bytes->Elements() + index, static_cast<uint32_t>(count));
}

namespace CorlibEncoding
{
    TalvexString* GetString1(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes) { return TalvexEncoding_GetString(self, bytes); }
    TalvexString* GetString3(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count)
    {
        return TalvexEncoding_GetString(self, bytes, index, count);
    }
}

TALVEX_CLASS(TalvexEncoding, TalvexObject, "mscorlib", "System.Text", "Encoding", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSerializable)
{
    TALVEX_STATIC_FIELDS(CorlibEncoding::Statics);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, utf8Encoding, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(CorlibEncoding::StaticConstructor);
    TALVEX_STATIC_METHOD("get_UTF8", TalvexEncoding_get_UTF8, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetBytes", TalvexEncoding_GetBytes, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetByteCount", TalvexEncoding_GetByteCount, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetString", CorlibEncoding::GetString1, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetString", CorlibEncoding::GetString3, kTalvexMethodPublic);
}

TALVEX_CLASS(TalvexUTF8Encoding, TalvexEncoding, "mscorlib", "System.Text", "UTF8Encoding", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}

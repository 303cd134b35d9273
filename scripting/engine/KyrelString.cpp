// KyrelEngine.KyrelString: the formatting entry every maths ToString goes through.
#include "scripting/engine/Maths.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
TalvexString* KyrelString_Format(TalvexString* format, TalvexArrayOf<TalvexObject*>* args)
{
    // The string class must be initialised before the call below, because formatting may use its
    // static fields; the order of these two lines matters.
    TalvexClassInit(TalvexGetStringClass());
    return TalvexString_Format(format, args);
}

// Boxes each float, so placeholders in the literal may still choose the number format. The
// literal's highest placeholder must be below count.
TalvexString* FormatSingles(const char* literal, const float* values, int32_t count)
{
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(count);
    for (int32_t i = 0; i < count; ++i)
        TalvexArraySet<TalvexObject*>(args, i, TalvexBox<float>(values[i]));
    return KyrelString_Format(TalvexStringNew(literal), args);
}

// Applies the format to each number first and passes finished strings on: "F2" turns 1.5 into
// "1.50", and the literal only places the results.
TalvexString* FormatSinglesWith(const char* literal, const float* values, int32_t count, TalvexString* format)
{
    TalvexArrayOf<TalvexObject*>* args = TalvexArrayNewOf<TalvexObject*>(count);
    for (int32_t i = 0; i < count; ++i)
        TalvexArraySet<TalvexObject*>(args, i, TalvexSingle_ToString(values[i], format));
    return KyrelString_Format(TalvexStringNew(literal), args);
}

TALVEX_CLASS(KyrelString, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "KyrelString", kSealedClass)
{
    TALVEX_STATIC_METHOD("Format", KyrelString_Format, kTalvexMethodPublic);
}
} // namespace KyrelEngine

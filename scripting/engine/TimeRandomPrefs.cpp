// KyrelEngine.Time, Random, PlayerPrefs, LayerMask and TextAsset.
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Exceptions.h"

namespace KyrelEngine
{
// The argument types choose the overload: Random_Range(0, 10) takes the integer one and
// Random_Range(0.0f, 10.0f) this one. Mixing the two kinds in one call is ambiguous and does not
// compile.
float Random_Range(float min, float max)
{
    return TalvexICall::KyrelEngine_Random::Range(min, max);
}
int32_t Random_Range(int32_t min, int32_t max)
{
    return TalvexICall::KyrelEngine_Random::RandomRangeInt(min, max);
}

namespace
{
const char* const kPlayerPrefsFailureText = "Could not store preference value";

// Never returns, so the setters can call it as their last statement. The base constructor is
// called directly, which is also all that PlayerPrefsException_Ctor does.
[[noreturn]] void RaisePlayerPrefsException()
{
    PlayerPrefsException* exception = TalvexNew<PlayerPrefsException>(TalvexClassOf<PlayerPrefsException>());
    TalvexException_Ctor(exception, TalvexStringNew(kPlayerPrefsFailureText));
    TalvexRaiseException(exception);
}
} // namespace

// The engine reports a failed store only through its bool result. Each of the three setters turns
// false into a PlayerPrefsException, so a script cannot miss it.
void PlayerPrefs_SetInt(TalvexString* key, int32_t value)
{
    if (!TalvexICall::KyrelEngine_PlayerPrefs::TrySetInt(key, value))
        RaisePlayerPrefsException();
}
void PlayerPrefs_SetFloat(TalvexString* key, float value)
{
    if (!TalvexICall::KyrelEngine_PlayerPrefs::TrySetFloat(key, value))
        RaisePlayerPrefsException();
}
void PlayerPrefs_SetString(TalvexString* key, TalvexString* value)
{
    if (!TalvexICall::KyrelEngine_PlayerPrefs::TrySetSetString(key, value))
        RaisePlayerPrefsException();
}
TalvexString* PlayerPrefs_GetString(TalvexString* key)
{
    return TalvexICall::KyrelEngine_PlayerPrefs::GetString(key, TalvexStringNew(""));
}

// A name with no layer (-1) adds no bit, like layer 0.
int32_t LayerMask_GetMask(TalvexArrayOf<TalvexString*>* layerNames)
{
    TalvexRef<TalvexArrayOf<TalvexString*>> names = TalvexRef<TalvexArrayOf<TalvexString*>>(layerNames);
    int32_t mask = 0;
    for (size_t i = 0; i < names->length; ++i)
    {
        const int32_t layer = TalvexICall::KyrelEngine_LayerMask::NameToLayer(TalvexArrayGet(layerNames, i));
        // Layers 8 and 10 give 256 | 1024 = 1280. A repeated name sets the same bit again and
        // changes nothing, and an empty array returns 0. Shifting an unsigned 1 keeps layer 31
        // well defined; its mask is a negative int32_t.
        if (layer > 0)
            mask |= int32_t(1u << (layer & 31));
    }
    return mask;
}

// Goes to the same engine call as get_text, so the two must be changed together if they are to
// keep agreeing.
TalvexString* TextAsset_ToString(TextAsset* self)
{
    return TalvexICall::KyrelEngine_TextAsset::get_text(self);
}
TalvexString* TextAsset_get_text(TextAsset* self)
{
    return TalvexICall::KyrelEngine_TextAsset::get_text(self);
}
// The engine call's result is not typed as a byte array, hence the cast.
TalvexArrayOf<uint8_t>* TextAsset_get_bytes(TextAsset* self)
{
    return TalvexArrayCast<uint8_t>(TalvexICall::KyrelEngine_TextAsset::get_bytes(self));
}

namespace
{
// Gives each Random_Range overload a name of its own, so the table below can refer to it without a
// cast.
float Random_RangeFloat(float min, float max) { return Random_Range(min, max); }
int32_t Random_RangeInt(int32_t min, int32_t max) { return Random_Range(min, max); }
void PlayerPrefsException_Ctor(PlayerPrefsException* self, TalvexString* message) { TalvexException_Ctor(self, message); }
// The two conversions carry the bits over unchanged, with no range check: 1280 becomes a mask of
// 1280 and back.
int32_t LayerMask_op_ImplicitToInt(LayerMask mask) { return mask.m_Mask; }
LayerMask LayerMask_op_ImplicitFromInt(int32_t value) { return LayerMask{value}; }
} // namespace

TALVEX_CLASS(Time, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Time", kSealedClass) {}
TALVEX_CLASS(Random, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Random", kSealedClass)
{
    TALVEX_STATIC_METHOD("Range", Random_RangeFloat, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Range", Random_RangeInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_value", Random_get_value, kTalvexMethodPublic);
}
TALVEX_CLASS(PlayerPrefs, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "PlayerPrefs", kSealedClass)
{
    TALVEX_STATIC_METHOD("SetInt", PlayerPrefs_SetInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetFloat", PlayerPrefs_SetFloat, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetString", PlayerPrefs_SetString, kTalvexMethodPublic);
}
TALVEX_CLASS(PlayerPrefsException, TalvexException, KYREL_ENGINE_IMAGE, "KyrelEngine", "PlayerPrefsException", kPublicClass)
{
    TALVEX_CONSTRUCTOR(PlayerPrefsException_Ctor);
}
// Adds methods only. The LayerMask class record and its m_Mask field are declared in
// ValueTypes.cpp.
TALVEX_CLASS_EXTENSION(LayerMask, Members)
{
    // Both conversions share one name and are told apart by parameter type, LayerMask or int.
    TALVEX_STATIC_METHOD("op_Implicit", LayerMask_op_ImplicitToInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Implicit", LayerMask_op_ImplicitFromInt, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMask", LayerMask_GetMask, kTalvexMethodPublic);
}
TALVEX_CLASS(TextAsset, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextAsset", kPublicClass)
{
    // Entered as virtual, unlike the two getters, because ToString is called through base types.
    TALVEX_VIRTUAL_METHOD("ToString", TextAsset_ToString, kTalvexMethodPublic);
    TALVEX_METHOD("get_text", TextAsset_get_text, kTalvexMethodPublic);
    TALVEX_METHOD("get_bytes", TextAsset_get_bytes, kTalvexMethodPublic);
}
} // namespace KyrelEngine

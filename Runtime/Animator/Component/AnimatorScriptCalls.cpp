// The engine side of the KyrelEngine.Animator and KyrelEngine.AnimationInfo internal calls
// (definition lists in Runtime/Animation/Bindings/AnimatorCalls.h): each finds the native
// animator (raising the null-reference exception when there is none), converts its arguments
// and forwards to the animator's playback and parameter operations. Statuses of the parameter
// calls are dropped: a name that is no parameter does nothing and logs nothing.
#include <cstring>
#include <string>
#include "Runtime/Animation/Bindings/AnimatorCalls.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/Component/AnimatorScriptCalls.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
int32_t Utf8NameHash(const TalvexString* name)
{
    const std::string utf8 = TalvexStringToUtf8(name);
    return int32_t(stridex::ComputeCRC32(utf8.data(), utf8.size()));
}

// Four ASCII UTF-16 units (little-endian, as the machine stores them) as their four bytes.
uint32_t FourCharBytes(uint64_t units)
{
    return uint32_t((units & 0xFF) | ((units >> 8) & 0xFF00) | ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
}
} // namespace

namespace
{
// The hashes of the last few short names, by the string's address: a script passes the same
// few names every step. A slot answers only for the same characters, so any string, reused
// address or not, gets its own hash.
struct ParameterHashSlot
{
    enum { kMaxChars = 12 };
    const TalvexString* string = nullptr;
    int32_t length = -1;
    int32_t hash = 0;
    char16_t chars[kMaxChars] = {};
};
const int kParameterHashSlots = 8;
thread_local ParameterHashSlot t_ParameterHashes[kParameterHashSlots];

ParameterHashSlot& ParameterHashSlotFor(const TalvexString* name)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(name);
    return t_ParameterHashes[(address >> 4 ^ address >> 9) & (kParameterHashSlots - 1)];
}

int32_t ComputeScriptNameHash(const TalvexString* name);
} // namespace

int32_t AnimatorScriptNameHash(const TalvexString* name)
{
    if (name == nullptr)
        return 0;
    const int32_t length = name->length;
    if (length < 0 || length > ParameterHashSlot::kMaxChars)
        return ComputeScriptNameHash(name);
    ParameterHashSlot& slot = ParameterHashSlotFor(name);
    const char16_t* chars = name->Chars();
    if (slot.string == name && slot.length == length && std::memcmp(slot.chars, chars, size_t(length) * sizeof(char16_t)) == 0)
        return slot.hash;
    const int32_t hash = ComputeScriptNameHash(name);
    slot.string = name;
    slot.length = length;
    slot.hash = hash;
    std::memcpy(slot.chars, chars, size_t(length) * sizeof(char16_t));
    return hash;
}

namespace
{
int32_t ComputeScriptNameHash(const TalvexString* name)
{
    // Names are nearly always ASCII: their UTF-8 bytes are the characters, hashed eight at a
    // time as they are read, with no string made. Anything else takes the runtime's own
    // conversion.
    static const uint32_t (*const t)[256] = stridex::GetCRC32SliceTables();
    const char16_t* chars = name->Chars();
    const int32_t length = name->length;
    uint32_t crc = 0xFFFFFFFFu;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        uint64_t low, high;
        std::memcpy(&low, chars + i, 8);
        std::memcpy(&high, chars + i + 4, 8);
        if (((low | high) & 0xFF80FF80FF80FF80ull) != 0)
            return Utf8NameHash(name);
        const uint32_t a = crc ^ FourCharBytes(low), b = FourCharBytes(high);
        crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^
              t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; i < length; ++i)
    {
        const uint32_t c = chars[i];
        if (c >= 0x80)
            return Utf8NameHash(name);
        crc = t[0][(crc ^ c) & 0xFF] ^ (crc >> 8);
    }
    return int32_t(~crc);
}
} // namespace

namespace
{
Animator& ScriptAnimator(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<Animator>(self);
}

int32_t KyrelEngine_Animator_StringToHash(TalvexString* name)
{
    return AnimatorScriptNameHash(name);
}

float KyrelEngine_Animator_GetFloatString(TalvexObject* self, TalvexString* name)
{
    Animator& animator = ScriptAnimator(self);
    float value = 0.0f;
    animator.GetFloatID(AnimatorScriptNameHash(name), value);
    return value;
}

void KyrelEngine_Animator_SetFloatString(TalvexObject* self, TalvexString* name, float value)
{
    Animator& animator = ScriptAnimator(self);
    animator.SetFloatID(AnimatorScriptNameHash(name), value);
}

bool KyrelEngine_Animator_GetBoolString(TalvexObject* self, TalvexString* name)
{
    Animator& animator = ScriptAnimator(self);
    bool value = false;
    animator.GetBoolID(AnimatorScriptNameHash(name), value);
    return value;
}

void KyrelEngine_Animator_SetBoolString(TalvexObject* self, TalvexString* name, bool value)
{
    Animator& animator = ScriptAnimator(self);
    animator.SetBoolID(AnimatorScriptNameHash(name), value);
}

void KyrelEngine_Animator_SetTriggerString(TalvexObject* self, TalvexString* name)
{
    Animator& animator = ScriptAnimator(self);
    animator.SetTrigger(AnimatorScriptNameHash(name));
}

void KyrelEngine_Animator_ResetTriggerString(TalvexObject* self, TalvexString* name)
{
    Animator& animator = ScriptAnimator(self);
    animator.ResetTrigger(AnimatorScriptNameHash(name));
}

void KyrelEngine_Animator_SetLayerWeight(TalvexObject* self, int32_t layer, float weight)
{
    ScriptAnimator(self).SetLayerWeight(layer, weight);
}

KyrelEngine::AnimatorStateInfo KyrelEngine_Animator_GetCurrentAnimatorStateInfo(TalvexObject* self, int32_t layer)
{
    AnimatorStateInfo info;
    ScriptAnimator(self).GetAnimatorStateInfo(layer, true, info);
    KyrelEngine::AnimatorStateInfo result;
    result.m_Name = info.nameHash;
    result.m_Path = info.pathHash;
    result.m_NormalizedTime = info.normalizedTime;
    result.m_Length = info.length;
    result.m_Tag = info.tagHash;
    result.m_Loop = info.loop;
    return result;
}

bool KyrelEngine_Animator_IsInTransition(TalvexObject* self, int32_t layer)
{
    return ScriptAnimator(self).IsInTransition(layer);
}

void KyrelEngine_Animator_set_speed(TalvexObject* self, float speed)
{
    ScriptAnimator(self).SetSpeed(speed);
}

void KyrelEngine_Animator_CrossFade(TalvexObject* self, int32_t stateHash, float transitionDuration, int32_t layer, float normalizedTime)
{
    ScriptAnimator(self).GotoState(layer, stateHash, normalizedTime, transitionDuration, 0.0f);
}

void KyrelEngine_Animator_Play(TalvexObject* self, int32_t stateHash, int32_t layer, float normalizedTime)
{
    ScriptAnimator(self).GotoState(layer, stateHash, normalizedTime, 0.0f, 0.0f);
}

TalvexObject* KyrelEngine_Animator_get_runtimeAnimatorController(TalvexObject* self)
{
    return ObjectToScriptingObject(ScriptAnimator(self).GetRuntimeAnimatorController());
}

void KyrelEngine_Animator_Update(TalvexObject* self, float deltaTime)
{
    ScriptAnimator(self).Update(deltaTime);
}

TalvexObject* KyrelEngine_AnimationInfo_ClipInstanceToScriptingObject(int32_t instanceID)
{
    return ResolveInstanceIdToScriptingObject(instanceID);
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_ANIMATOR_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_ANIMATIONINFO_INTERNAL_CALLS)

void RegisterAnimatorInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATOR_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ANIMATIONINFO_INTERNAL_CALLS));
}

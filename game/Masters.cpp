#include "game/Masters.h"
#include "game/GameNames.h"
#include "game/JsonRecords.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
template<typename X>
MasterStatics<X>* MastersOf()
{
    return TalvexStaticsOf<MasterStatics<X>, X>();
}

template<typename X>
void LoadMasters(const char* path)
{
    MasterStatics<X>* statics = MastersOf<X>();
    if (statics->Masters != nullptr)
        return;
    KyrelEngine::Object* found = KyrelEngine::Resources_Load(TalvexStringNew(path), KyrelEngine::TypeOf<KyrelEngine::TextAsset>());
    TalvexRef<KyrelEngine::TextAsset> asset(TalvexCast<KyrelEngine::TextAsset>(found));
    statics->Masters = JsonRecords_Read<X>(KyrelEngine::TextAsset_get_bytes(&*asset));
}

template<typename X>
TalvexArrayOf<X*>* LoadedMasters()
{
    TalvexArrayOf<X*>* masters = MastersOf<X>()->Masters;
    if (masters == nullptr)
        TalvexRaiseArgumentNull("source");
    return masters;
}

template<typename X>
X* MasterByID(int32_t id)
{
    TalvexArrayOf<X*>* masters = LoadedMasters<X>();
    for (uintptr_t i = 0; i < masters->length; ++i)
    {
        X* record = TalvexArrayGet(masters, intptr_t(i));
        if (TalvexRef<X>(record)->id == id)
            return record;
    }
    return nullptr;
}

template<typename X>
X* GetNext(X* self)
{
    const int32_t id = TalvexRef<X>(self)->id;
    TalvexArrayOf<X*>* masters = LoadedMasters<X>();
    X* next = nullptr;
    for (uintptr_t i = 0; i < masters->length; ++i)
    {
        X* record = TalvexArrayGet(masters, intptr_t(i));
        const int32_t candidate = TalvexRef<X>(record)->id;
        if (candidate > id && (next == nullptr || candidate < next->id))
            next = record;
    }
    return next;
}
} // namespace

#define GAME_MASTER_DEFINITIONS(X, path)                                  \
    void X##_LoadMasters() { LoadMasters<X>(path); }                       \
    X* X##_MasterByID(int32_t id) { return MasterByID<X>(id); }            \
    X* X##_GetNext(X* self) { return GetNext<X>(self); }                   \
    TalvexArrayOf<X*>* X##_get_Masters() { return MastersOf<X>()->Masters; }
GAME_MASTER_DEFINITIONS(GhostData, GameNames::kGhostMasterPath)
GAME_MASTER_DEFINITIONS(GhostAppearData, GameNames::kGhostAppearMasterPath)
GAME_MASTER_DEFINITIONS(GhostActionData, GameNames::kGhostActionMasterPath)
GAME_MASTER_DEFINITIONS(MessageData, GameNames::kMessageMasterPath)
GAME_MASTER_DEFINITIONS(HealItemData, GameNames::kHealItemMasterPath)
#undef GAME_MASTER_DEFINITIONS

// The statics and the three operations every master class registers.
#define GAME_MASTER_MEMBERS(X)                                                         \
    TALVEX_STATIC_FIELDS(MasterStatics<X>);                                            \
    TALVEX_STATIC_FIELD(MasterStatics<X>, Masters, kTalvexFieldPublic);                \
    TALVEX_STATIC_METHOD("LoadMasters", X##_LoadMasters, kTalvexMethodPublic);         \
    TALVEX_STATIC_METHOD("MasterByID", X##_MasterByID, kTalvexMethodPublic);           \
    TALVEX_METHOD("GetNext", X##_GetNext, kTalvexMethodPublic)

TALVEX_CLASS(GhostData, TalvexObject, "Assembly-CSharp", "", "GhostData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_FIELD(prefabId1, kTalvexFieldPublic);
    TALVEX_FIELD(name, kTalvexFieldPublic);
    TALVEX_FIELD(desc, kTalvexFieldPublic);
    TALVEX_FIELD(heart, kTalvexFieldPublic);
    TALVEX_FIELD(collCenterX, kTalvexFieldPublic);
    TALVEX_FIELD(collCenterY, kTalvexFieldPublic);
    TALVEX_FIELD(collCenterZ, kTalvexFieldPublic);
    TALVEX_FIELD(collRadius, kTalvexFieldPublic);
    TALVEX_FIELD(collHeight, kTalvexFieldPublic);
    TALVEX_FIELD(px, kTalvexFieldPublic);
    TALVEX_FIELD(py, kTalvexFieldPublic);
    TALVEX_FIELD(pz, kTalvexFieldPublic);
    TALVEX_FIELD(rx, kTalvexFieldPublic);
    TALVEX_FIELD(ry, kTalvexFieldPublic);
    TALVEX_FIELD(rz, kTalvexFieldPublic);
    TALVEX_FIELD(randPos, kTalvexFieldPublic);
    TALVEX_FIELD(offsetPy, kTalvexFieldPublic);
    TALVEX_FIELD(offsetPz, kTalvexFieldPublic);
    TALVEX_FIELD(sorted, kTalvexFieldPublic);
    TALVEX_FIELD(purgwaterOffset, kTalvexFieldPublic);
    TALVEX_FIELD(dictPrefab, kTalvexFieldPublic);
    TALVEX_FIELD(HP, kTalvexFieldPublic);
    GAME_MASTER_MEMBERS(GhostData);
}
TALVEX_CLASS(GhostAppearData, TalvexObject, "Assembly-CSharp", "", "GhostAppearData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_FIELD(px, kTalvexFieldPublic);
    TALVEX_FIELD(py, kTalvexFieldPublic);
    TALVEX_FIELD(pz, kTalvexFieldPublic);
    TALVEX_FIELD(rx, kTalvexFieldPublic);
    TALVEX_FIELD(ry, kTalvexFieldPublic);
    TALVEX_FIELD(rz, kTalvexFieldPublic);
    GAME_MASTER_MEMBERS(GhostAppearData);
}
TALVEX_CLASS(GhostActionData, TalvexObject, "Assembly-CSharp", "", "GhostActionData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_FIELD(moveFlg, kTalvexFieldPublic);
    TALVEX_FIELD(moveObjName, kTalvexFieldPublic);
    TALVEX_FIELD(vibrationFlg, kTalvexFieldPublic);
    TALVEX_FIELD(vibrationObjName, kTalvexFieldPublic);
    TALVEX_FIELD(inCameraComeFlg, kTalvexFieldPublic);
    TALVEX_FIELD(inCameraComeObjName, kTalvexFieldPublic);
    TALVEX_FIELD(inCameraVibrationFlg, kTalvexFieldPublic);
    TALVEX_FIELD(inCameraVibrationObjName, kTalvexFieldPublic);
    TALVEX_FIELD(tapComeFlg, kTalvexFieldPublic);
    TALVEX_FIELD(tapComeObjName, kTalvexFieldPublic);
    TALVEX_FIELD(tapVibrationFlg, kTalvexFieldPublic);
    TALVEX_FIELD(tapVibrationObjName, kTalvexFieldPublic);
    TALVEX_FIELD(tapRunFlg, kTalvexFieldPublic);
    TALVEX_FIELD(tapRunObjName, kTalvexFieldPublic);
    TALVEX_FIELD(lookAtFlg, kTalvexFieldPublic);
    GAME_MASTER_MEMBERS(GhostActionData);
}
TALVEX_CLASS(MessageData, TalvexObject, "Assembly-CSharp", "", "MessageData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_FIELD(speeker, kTalvexFieldPublic);
    TALVEX_FIELD(text, kTalvexFieldPublic);
    GAME_MASTER_MEMBERS(MessageData);
}
TALVEX_CLASS(HealItemData, TalvexObject, "Assembly-CSharp", "", "HealItemData", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_FIELD(x, kTalvexFieldPublic);
    TALVEX_FIELD(y, kTalvexFieldPublic);
    TALVEX_FIELD(z, kTalvexFieldPublic);
    GAME_MASTER_MEMBERS(HealItemData);
}

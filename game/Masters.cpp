/*
 * Loads the game's five master tables from JSON text assets and finds records in them by id. The
 * work is done once in templates, and a macro gives each record class its own thin methods over
 * them. LoadMasters has to run before MasterByID or GetNext, which raise an exception on a table
 * that was never loaded. The field lists at the end matter to loading as well, since the reader
 * fills fields by their names.
 */
#include "game/Masters.h"
#include "game/GameNames.h"
#include "game/JsonRecords.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Exceptions.h"

namespace KE = KyrelEngine;

namespace
{
// The table lives in the statics of the record class itself, so each class has its own.
template<typename X>
MasterStatics<X>* MastersOf()
{
    return TalvexStaticsOf<MasterStatics<X>, X>();
}

template<typename X>
void LoadMasters(const char* path)
{
    MasterStatics<X>* statics = MastersOf<X>();
    // A table already loaded is kept, so Main::Awake can ask again each time the room opens. If
    // reading raises, Masters stays null and a later call tries again.
    if (statics->Masters != nullptr)
        return;
    auto found = KE::Resources::Load(path, KyrelEngine::TypeOf<KyrelEngine::TextAsset>());
    TalvexRef<KyrelEngine::TextAsset> asset(TalvexCast<KyrelEngine::TextAsset>(found));
    statics->Masters = JsonRecords_Read<X>(asset->bytes());
}

// Null means not loaded and raises; a loaded but empty table passes, and the searches then answer
// null.
template<typename X>
TalvexArrayOf<X*>* LoadedMasters()
{
    TalvexArrayOf<X*>* masters = MastersOf<X>()->Masters;
    if (masters == nullptr)
        TalvexRaiseArgumentNull("source");
    return masters;
}

// Searches from the front: the first record with the id wins, and an unknown id gives null, which
// callers must handle.
template<typename X>
X* MasterByID(int32_t id)
{
    TalvexArrayOf<X*>* masters = LoadedMasters<X>();
    for (X* record : TalvexEach(masters))
    {
        if (TalvexPtr(record)->id == id)
            return record;
    }
    return nullptr;
}

// Finds the smallest id above the record's own, so the table needs no order and ids may have gaps.
// With ids 7, 2 and 5, starting from 2, it takes 7 first and then replaces it with 5. The highest
// id has no next and gives null.
template<typename X>
X* GetNext(X* self)
{
    const int32_t id = TalvexPtr(self)->id;
    TalvexArrayOf<X*>* masters = LoadedMasters<X>();
    X* next = nullptr;
    for (X* record : TalvexEach(masters))
    {
        const int32_t candidate = TalvexPtr(record)->id;
        if (candidate > id && (next == nullptr || candidate < next->id))
            next = record;
    }
    return next;
}
} // namespace

// The leading :: is needed: inside a member, the plain name would find the class's own method
// instead of the template. Masters() hands out the array as it is, null before loading, without
// raising.
#define GAME_MASTER_DEFINITIONS(X, path)                                  \
    void X::LoadMasters() { ::LoadMasters<X>(path); }                      \
    X* X::MasterByID(int32_t id) { return ::MasterByID<X>(id); }           \
    X* X::GetNext() { return ::GetNext<X>(this); }                         \
    TalvexArrayOf<X*>* X::Masters() { return MastersOf<X>()->Masters; }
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
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, LoadMasters, MasterByID);               \
    TALVEX_METHODS(kTalvexMethodPublic, GetNext)

TALVEX_SCRIPT_CLASS(GhostData, TalvexObject)
{
    // These names are matched against the JSON keys. A renamed field would stay unfilled without
    // an error, because the reader skips unknown keys.
    TALVEX_FIELDS(kTalvexFieldPublic, id, prefabId1, name, desc, heart, collCenterX, collCenterY, collCenterZ, collRadius,
                  collHeight, px, py, pz, rx, ry, rz, randPos, offsetPy, offsetPz, sorted, purgwaterOffset, dictPrefab, HP);
    GAME_MASTER_MEMBERS(GhostData);
}
TALVEX_SCRIPT_CLASS(GhostAppearData, TalvexObject)
{
    TALVEX_FIELDS(kTalvexFieldPublic, id, px, py, pz, rx, ry, rz);
    GAME_MASTER_MEMBERS(GhostAppearData);
}
TALVEX_SCRIPT_CLASS(GhostActionData, TalvexObject)
{
    TALVEX_FIELDS(kTalvexFieldPublic, id, moveFlg, moveObjName, vibrationFlg, vibrationObjName, inCameraComeFlg,
                  inCameraComeObjName, inCameraVibrationFlg, inCameraVibrationObjName, tapComeFlg, tapComeObjName,
                  tapVibrationFlg, tapVibrationObjName, tapRunFlg, tapRunObjName, lookAtFlg);
    GAME_MASTER_MEMBERS(GhostActionData);
}
TALVEX_SCRIPT_CLASS(MessageData, TalvexObject)
{
    TALVEX_FIELDS(kTalvexFieldPublic, id, speeker, text);
    GAME_MASTER_MEMBERS(MessageData);
}
TALVEX_SCRIPT_CLASS(HealItemData, TalvexObject)
{
    // Main::Start makes one status cell more than there are records: 8 records give cells 0 to 8,
    // so ids have to stay within 1 to 8.
    TALVEX_FIELDS(kTalvexFieldPublic, id, x, y, z);
    GAME_MASTER_MEMBERS(HealItemData);
}

#pragma once
// The five master tables: the game's fixed content (ghosts, their appear points and actions,
// the messages and the heal pickups), each a JSON array in a text resource, read once into its
// record class's static Masters. Each class X has:
//   X::LoadMasters()         reads the table unless it is loaded (a missing resource raises
//                            System.NullReferenceException, an unreadable text
//                            System.FormatException; Masters stays null, so a later call tries again)
//   X::MasterByID(id)        the first record in table order with that id, or null
//   record->GetNext()        the record with the smallest greater id (the first in table order
//                            among equals), or null after the highest
//   X::Masters()             the table, null before it is loaded
// A lookup before the table is loaded raises System.ArgumentNullException.
#include "talvex/Talvex.h"

#define GAME_MASTER_OPERATIONS(X)            \
    static void LoadMasters();               \
    static X* MasterByID(int32_t id);        \
    X* GetNext();                            \
    static TalvexArrayOf<X*>* Masters();

struct GhostData : TalvexObject
{
    int32_t id;                 // 1 to 35; StoredData.ghostCount is indexed by id - 1
    TalvexString* prefabId1;    // model resource name (under the ghosts' resource folder)
    TalvexString* name;
    TalvexString* desc;
    int32_t heart;              // points value
    double collCenterX, collCenterY, collCenterZ, collRadius, collHeight;
    double px, py, pz, rx, ry, rz; // fixed spot
    TalvexArrayOf<int32_t>* randPos; // candidate GhostAppearData ids, 45 cells, 0 empty
    double offsetPy, offsetPz;
    int32_t sorted;             // lowest level at which it may visit
    double purgwaterOffset;
    TalvexString* dictPrefab;
    int32_t HP;
    GAME_MASTER_OPERATIONS(GhostData)
    TALVEX_OBJECT(GhostData);
};

struct GhostAppearData : TalvexObject
{
    int32_t id;
    double px, py, pz, rx, ry, rz;
    GAME_MASTER_OPERATIONS(GhostAppearData)
    TALVEX_OBJECT(GhostAppearData);
};

struct GhostActionData : TalvexObject
{
    int32_t id;
    int32_t moveFlg;
    TalvexString* moveObjName;
    int32_t vibrationFlg;
    TalvexString* vibrationObjName;
    int32_t inCameraComeFlg;
    TalvexString* inCameraComeObjName;
    int32_t inCameraVibrationFlg;
    TalvexString* inCameraVibrationObjName;
    int32_t tapComeFlg;
    TalvexString* tapComeObjName;
    int32_t tapVibrationFlg;
    TalvexString* tapVibrationObjName;
    int32_t tapRunFlg;
    TalvexString* tapRunObjName;
    int32_t lookAtFlg;
    GAME_MASTER_OPERATIONS(GhostActionData)
    TALVEX_OBJECT(GhostActionData);
};

struct MessageData : TalvexObject
{
    int32_t id;                 // the message number
    int32_t speeker;            // selects the panel's speaker picture
    TalvexString* text;
    GAME_MASTER_OPERATIONS(MessageData)
    TALVEX_OBJECT(MessageData);
};

struct HealItemData : TalvexObject
{
    int32_t id;
    double x, y, z;
    GAME_MASTER_OPERATIONS(HealItemData)
    TALVEX_OBJECT(HealItemData);
};

template<typename X>
struct MasterStatics
{
    TalvexArrayOf<X*>* Masters;
};

#undef GAME_MASTER_OPERATIONS

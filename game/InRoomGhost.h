#pragma once
// InRoomGhost: one of the room's ghost slots (a plain engine data object the room controller
// makes and lists in InRoomGhost.roomList). loadGhost builds a visiting ghost in the slot: the
// base prefab with the model named after the ghost as a child, placed at its first-appearance
// pose or on one of its appear points no other ghost of the room stands on, its collider sized
// and its Ghost filled. The slot is free while ghostObj is null or destroyed.
#include "game/Masters.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

struct InRoomGhostStatics;
struct InRoomGhost : KyrelEngine::ScriptableObject
{
    int32_t appearPointId;      // of the slot's last placed ghost; kept when the slot is reused
TALVEX_PRIVATE:
    int64_t _nextInRoomTime;
    KyrelEngine::GameObject* _ghostObj;

TALVEX_PUBLIC:
    int64_t get_nextInRoomTime();
    void set_nextInRoomTime(int64_t value);
    KyrelEngine::GameObject* get_ghostObj();
    void set_ghostObj(KyrelEngine::GameObject* value);
    // A ghost whose appear points offer none (an empty or short list) is reported with its ID and
    // not built: the slot stays free.
    void loadGhost(GhostData* ghost, GhostActionData* action, bool firstAppearance, bool actsThisVisit);
TALVEX_UNLISTED:
    static InRoomGhostStatics* Statics();

    TALVEX_OBJECT(InRoomGhost);
};

struct InRoomGhostStatics
{
    TalvexList<InRoomGhost*>* roomList;
};

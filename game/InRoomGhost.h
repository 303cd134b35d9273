#pragma once
// InRoomGhost: one of the room's ghost slots (a plain engine data object the room controller
// makes and lists in InRoomGhost.roomList). loadGhost builds a visiting ghost in the slot: the
// base prefab with the model named after the ghost as a child, placed at its first-appearance
// pose or on one of its appear points no other ghost of the room stands on, its collider sized
// and its Ghost filled. The slot is free while ghostObj is null or destroyed.
#include "game/Masters.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

struct InRoomGhost : KyrelEngine::ScriptableObject
{
    int32_t appearPointId;      // of the slot's last placed ghost; kept when the slot is reused
    int64_t _nextInRoomTime;
    KyrelEngine::GameObject* _ghostObj;
    TALVEX_OBJECT(InRoomGhost);
};

struct InRoomGhostStatics
{
    TalvexList<InRoomGhost*>* roomList;
};

InRoomGhostStatics* InRoomGhost_Statics();
int64_t InRoomGhost_get_nextInRoomTime(InRoomGhost* self);
void InRoomGhost_set_nextInRoomTime(InRoomGhost* self, int64_t value);
KyrelEngine::GameObject* InRoomGhost_get_ghostObj(InRoomGhost* self);
void InRoomGhost_set_ghostObj(InRoomGhost* self, KyrelEngine::GameObject* value);
// A ghost whose appear points offer none (an empty or short list) is reported with its ID and
// not built: the slot stays free.
void InRoomGhost_loadGhost(InRoomGhost* self, GhostData* ghost, GhostActionData* action, bool firstAppearance, bool actsThisVisit);

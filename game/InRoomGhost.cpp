#include "game/InRoomGhost.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Draws of an appear point before the last one drawn is kept even when taken.
constexpr int32_t kPointDraws = 100;

void InRoomGhost_Log(const char* what, int32_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(what), TalvexInt32_ToString(value)));
}

// A point a ghost can stand on: a non-zero cell naming an appear point that exists.
bool InRoomGhost_Usable(int32_t point)
{
    return point != 0 && GhostAppearData_MasterByID(point) != nullptr;
}

// The appear point for the ghost: drawn from its cells (only those the list holds) avoiding the
// points of the room's other ghosts, else the first usable cell; 0 when none is usable.
int32_t InRoomGhost_ChoosePoint(GhostData* ghost)
{
    TalvexList<int32_t>* inUse = TalvexList_New<int32_t>();
    TalvexList<InRoomGhost*>* slots = InRoomGhost_Statics()->roomList;
    const int32_t slotCount = TalvexList_get_Count(slots);
    for (int32_t i = 0; i < slotCount; ++i)
    {
        InRoomGhost* slot = TalvexList_get_Item(slots, i);
        if (!KE::Object_op_Implicit(slot->_ghostObj))
            continue;
        Ghost* other = KE::GameObject_GetComponent<Ghost>(slot->_ghostObj);
        KE::Debug_Log(TalvexString_Concat(TalvexStringNew("InRoomGhost: ghost "), TalvexInt32_ToString(other != nullptr ? other->ghostId : 0),
                                          TalvexStringNew(" at point "), TalvexInt32_ToString(slot->appearPointId)));
        TalvexList_Add(inUse, slot->appearPointId);
    }
    // A missing or short list offers only the cells it holds.
    TalvexArrayOf<int32_t>* cells = ghost->randPos;
    const int32_t held = cells != nullptr ? int32_t(cells->length) : 0;
    const int32_t cellCount = held < GameNames::kRandPosCells ? held : GameNames::kRandPosCells;
    int32_t point = 0;
    for (int32_t draw = 0; draw < kPointDraws && cellCount > 0; ++draw)
    {
        const int32_t cell = TalvexArrayGet(cells, KE::Random_Range(0, cellCount));
        if (!InRoomGhost_Usable(cell))
            continue;
        point = cell;
        if (!TalvexList_Contains(inUse, cell))
            break;
    }
    for (int32_t i = 0; i < cellCount && point == 0; ++i)
        if (InRoomGhost_Usable(TalvexArrayGet(cells, i)))
            point = TalvexArrayGet(cells, i);
    return point;
}

KE::Vector3 InRoomGhost_Vector(double x, double y, double z)
{
    return KE::Vector3{float(x), float(y), float(z)};
}
} // namespace

InRoomGhostStatics* InRoomGhost_Statics()
{
    return TalvexStaticsOf<InRoomGhostStatics, InRoomGhost>();
}

int64_t InRoomGhost_get_nextInRoomTime(InRoomGhost* self)
{
    return self->_nextInRoomTime;
}

void InRoomGhost_set_nextInRoomTime(InRoomGhost* self, int64_t value)
{
    self->_nextInRoomTime = value;
}

KE::GameObject* InRoomGhost_get_ghostObj(InRoomGhost* self)
{
    return self->_ghostObj;
}

void InRoomGhost_set_ghostObj(InRoomGhost* self, KE::GameObject* value)
{
    self->_ghostObj = value;
}

void InRoomGhost_loadGhost(InRoomGhost* self, GhostData* ghost, GhostActionData* action, bool firstAppearance, bool actsThisVisit)
{
    TalvexRef<GhostData> record = ghost;
    // Without its record nothing of the ghost is built.
    const int32_t id = record->id;
    auto* made = TalvexCast<KE::GameObject>(KE::Object_Instantiate(KE::Resources_Load(TalvexStringNew(GameNames::kGhostBasePrefab))));
    self->_ghostObj = made;
    KE::Transform* root = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(made).Get());
    auto* model = TalvexCast<KE::GameObject>(
        KE::Object_Instantiate(KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kGhostModelFolder), record->prefabId1))));
    KE::Object_set_name(model, record->prefabId1);
    KE::Transform* modelTransform = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(model).Get());
    KE::Transform_set_parent(modelTransform, root);
    KE::Transform_set_localPosition(modelTransform, InRoomGhost_Vector(0.0, record->purgwaterOffset, 0.0));
    if (firstAppearance)
    {
        KE::Transform_set_position(root, InRoomGhost_Vector(record->px, record->py - record->purgwaterOffset, record->pz));
        KE::Transform_set_eulerAngles(root, InRoomGhost_Vector(record->rx, record->ry, record->rz));
        // Ghost 2's first appearance counts as standing at door point 2.
        if (id == 2)
            self->appearPointId = 2;
    }
    else
    {
        self->appearPointId = InRoomGhost_ChoosePoint(ghost);
        if (self->appearPointId == 0)
        {
            InRoomGhost_Log("InRoomGhost: no appear point for ghost ", id);
            KE::Object_DestroyImmediate(made);
            self->_ghostObj = nullptr;
            return;
        }
        GhostAppearData* point = GhostAppearData_MasterByID(self->appearPointId);
        InRoomGhost_Log("InRoomGhost: appear point ", self->appearPointId);
        KE::Debug_Log(TalvexString_Concat(TalvexStringNew("InRoomGhost: appear offset "), TalvexDouble_ToString(record->offsetPy)));
        KE::Transform_set_position(root, InRoomGhost_Vector(point->px, point->py + record->offsetPy - record->purgwaterOffset, point->pz - record->offsetPz));
        KE::Transform_set_eulerAngles(root, InRoomGhost_Vector(point->rx, point->ry, point->rz));
    }
    auto* collider = KE::GameObject_GetComponent<KE::CapsuleCollider>(made);
    KE::CapsuleCollider_set_center(collider, InRoomGhost_Vector(record->collCenterX, record->collCenterY + record->purgwaterOffset, record->collCenterZ));
    KE::CapsuleCollider_set_radius(collider, float(record->collRadius));
    KE::CapsuleCollider_set_height(collider, float(record->collHeight));
    TalvexRef<Ghost> component = KE::GameObject_GetComponent<Ghost>(made);
    component->appearPointId = self->appearPointId;
    component->ghostId = id;
    component->firstAppearance = firstAppearance;
    component->ghostData = ghost;
    component->actionData = action;
    component->modelName = KE::Object_get_name(model);
    Ghost_initAction(component.Get());
    component->actsThisVisit = actsThisVisit;
}

TALVEX_CLASS(InRoomGhost, KyrelEngine::ScriptableObject, "Assembly-CSharp", "", "InRoomGhost", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(appearPointId, kTalvexFieldPublic);
    TALVEX_FIELD(_nextInRoomTime, kTalvexFieldPrivate);
    TALVEX_FIELD(_ghostObj, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELDS(InRoomGhostStatics);
    TALVEX_STATIC_FIELD(InRoomGhostStatics, roomList, kTalvexFieldPublic);
    TALVEX_METHOD("get_nextInRoomTime", InRoomGhost_get_nextInRoomTime, kTalvexMethodPublic);
    TALVEX_METHOD("set_nextInRoomTime", InRoomGhost_set_nextInRoomTime, kTalvexMethodPublic);
    TALVEX_METHOD("get_ghostObj", InRoomGhost_get_ghostObj, kTalvexMethodPublic);
    TALVEX_METHOD("set_ghostObj", InRoomGhost_set_ghostObj, kTalvexMethodPublic);
    TALVEX_METHOD("loadGhost", InRoomGhost_loadGhost, kTalvexMethodPublic);
}

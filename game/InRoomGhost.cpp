/*
 * Builds a ghost's object in a slot and puts it in the room. loadGhost instantiates the base
 * prefab, hangs the model under it, takes the pose from the ghost record on a first appearance or
 * from a chosen appear point otherwise, then fits the collider and fills the Ghost component. The
 * choice reads the shared roomList, where the slots' ghost objects and appearPointId values tell
 * which points are taken. When no point can be used, the new object is destroyed and the slot is
 * emptied again.
 */
#include "game/InRoomGhost.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Draws of an appear point before the last one drawn is kept even when taken.
constexpr int32_t kPointDraws = 100;

// A point a ghost can stand on: a non-zero cell naming an appear point that exists.
bool InRoomGhost_Usable(int32_t point)
{
    return point != 0 && GhostAppearData::MasterByID(point) != nullptr;
}

// The appear point for the ghost: drawn from its cells (only those the list holds) avoiding the
// points of the room's other ghosts, else the first usable cell; 0 when none is usable.
int32_t InRoomGhost_ChoosePoint(GhostData* ghost)
{
    TalvexList<int32_t>* inUse = TalvexList_New<int32_t>();
    TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
    const int32_t slotCount = slots->Count();
    for (int32_t i = 0; i < slotCount; ++i)
    {
        auto slot = slots->Item(i);
        // A slot keeps its appearPointId after its ghost is gone, so a dead ghost's point must not
        // count as taken.
        if (!KE::Alive(slot->_ghostObj))
            continue;
        auto other = slot->_ghostObj->GetComponent<Ghost>();
        KE::Debug::Log(TalvexStr("InRoomGhost: ghost ", other != nullptr ? other->ghostId : 0, " at point ", slot->appearPointId));
        inUse->Add(slot->appearPointId);
    }
    // A missing or short list offers only the cells it holds.
    TalvexArrayOf<int32_t>* cells = ghost->randPos;
    const int32_t held = cells != nullptr ? int32_t(cells->length) : 0;
    // Cells past kRandPosCells are never drawn, even if the list is longer.
    const int32_t cellCount = held < GameNames::kRandPosCells ? held : GameNames::kRandPosCells;
    int32_t point = 0;
    for (int32_t draw = 0; draw < kPointDraws && cellCount > 0; ++draw)
    {
        const int32_t cell = TalvexArrayGet(cells, KE::Random::Range(0, cellCount));
        if (!InRoomGhost_Usable(cell))
            continue;
        // Kept before the check for taken points, so a taken point remains as the answer if no
        // free one turns up. With cells 4, 0, 7 and point 4 taken, drawing 4 goes on, 0 is passed
        // over and 7 ends the loop; if 4 is the one usable cell, 4 is returned after the last
        // draw.
        point = cell;
        if (!inUse->Contains(cell))
            break;
    }
    // Does work only when no draw hit a usable cell, which chance allows even if the list has one.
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

InRoomGhostStatics* InRoomGhost::Statics()
{
    return TalvexStaticsOf<InRoomGhostStatics, InRoomGhost>();
}

int64_t InRoomGhost::get_nextInRoomTime()
{
    return _nextInRoomTime;
}

void InRoomGhost::set_nextInRoomTime(int64_t value)
{
    _nextInRoomTime = value;
}

KE::GameObject* InRoomGhost::get_ghostObj()
{
    return _ghostObj;
}

void InRoomGhost::set_ghostObj(KE::GameObject* value)
{
    _ghostObj = value;
}

void InRoomGhost::loadGhost(GhostData* ghost, GhostActionData* action, bool firstAppearance, bool actsThisVisit)
{
    TalvexRef<GhostData> record = ghost;
    // Without its record nothing of the ghost is built.
    const int32_t id = record->id;
    auto made = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(GameNames::kGhostBasePrefab));
    _ghostObj = made;
    auto root = made->transform();
    auto* model = TalvexCast<KE::GameObject>(
        KE::Object::Instantiate(KE::Resources::Load(TalvexStr(GameNames::kGhostModelFolder, record->prefabId1))));
    model->set_name(record->prefabId1);
    auto modelTransform = model->transform();
    modelTransform->set_parent(root);
    // The model sits purgwaterOffset above the root, and the root is placed lower by the same
    // amount. With py 1.0 and an offset of 0.3 the root stands at 0.7 and the model of an upright
    // ghost at 1.0.
    modelTransform->set_localPosition(InRoomGhost_Vector(0.0, record->purgwaterOffset, 0.0));
    if (firstAppearance)
    {
        root->set_position(InRoomGhost_Vector(record->px, record->py - record->purgwaterOffset, record->pz));
        root->set_eulerAngles(InRoomGhost_Vector(record->rx, record->ry, record->rz));
        // Ghost 2's first appearance counts as standing at door point 2.
        if (id == 2)
            appearPointId = 2;
    }
    else
    {
        appearPointId = InRoomGhost_ChoosePoint(ghost);
        if (appearPointId == 0)
        {
            KE::Debug::Log(TalvexStr("InRoomGhost: no appear point for ghost ", id));
            // The model is already a child of this object and goes with it. The pointer is cleared
            // next so that the slot reads as free.
            KE::Object::DestroyImmediate(made);
            _ghostObj = nullptr;
            return;
        }
        GhostAppearData* point = GhostAppearData::MasterByID(appearPointId);
        KE::Debug::Log(TalvexStr("InRoomGhost: appear point ", appearPointId));
        KE::Debug::Log(TalvexStr("InRoomGhost: appear offset ", record->offsetPy));
        root->set_position(InRoomGhost_Vector(point->px, point->py + record->offsetPy - record->purgwaterOffset, point->pz - record->offsetPz));
        root->set_eulerAngles(InRoomGhost_Vector(point->rx, point->ry, point->rz));
    }
    auto collider = made->GetComponent<KE::CapsuleCollider>();
    // The centre is relative to the root, so it is raised by the same offset as the model to stay
    // on it.
    collider->set_center(InRoomGhost_Vector(record->collCenterX, record->collCenterY + record->purgwaterOffset, record->collCenterZ));
    collider->set_radius(float(record->collRadius));
    collider->set_height(float(record->collHeight));
    TalvexRef<Ghost> component = made->GetComponent<Ghost>();
    component->appearPointId = appearPointId;
    component->ghostId = id;
    component->firstAppearance = firstAppearance;
    component->ghostData = ghost;
    component->actionData = action;
    component->modelName = model->name();
    // The fields above are filled first so that initAction can read them; actsThisVisit is set
    // only after it has run.
    component->initAction();
    component->actsThisVisit = actsThisVisit;
}

#include "InRoomGhost.talvex.h"

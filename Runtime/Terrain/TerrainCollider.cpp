/*
 * Builds and tears down the physical form of a terrain: a height field taken from the asset's
 * heightmap, plus optional capsules for its trees. CreateShape is the one path that builds; a
 * changed asset, a heightmap callback and a rebuild request all lead to it, and it releases the
 * old state first. ReleaseShape undoes the work in turn: the base shape, the tree actors, then the
 * entry in the heightmap's collider list.
 */
#include "Runtime/Terrain/TerrainCollider.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Terrain/Interface/TerrainInterface.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"
#include "substitutes/physicskit/HeightField.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(TerrainCollider, &TerrainCollider::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(TerrainCollider)

namespace
{
// Lower bound for the radius and height of a tree capsule, so that a tree scaled to zero still
// gets positive sizes.
const float kTreeCapsuleMinimum = 0.00001f;

void HandleTerrainColliderTerrainChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(payload.GetInt());
}

// Lets the asset be set through a plain Collider reference. The cast is unchecked, so the object
// must really be a TerrainCollider.
void SetTerrainColliderDataFromScript(Collider& collider, int terrainData)
{
    static_cast<TerrainCollider&>(collider).SetTerrainData(terrainData);
}
} // namespace

TerrainCollider::TerrainCollider(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_CreateTreeColliders(true), m_LinkedHeightmap(nullptr)
{
}

// The base destructor can no longer reach this class's override, so the tree actors and the
// heightmap link have to go here. Otherwise the heightmap would keep a pointer to a dead collider,
// and the tree shapes a dead userData.
TerrainCollider::~TerrainCollider()
{
    TerrainCollider::ReleaseShape();
}

void TerrainCollider::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTerrainChanged, &HandleTerrainColliderTerrainChanged, kMessageArgInt);
    SetTerrainColliderDataSetter(&SetTerrainColliderDataFromScript);
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    return m_TerrainData;
}

// Passing the identifier already stored does nothing, so this cannot force a rebuild. With 0,
// CreateShape releases the old shape and then stops at the missing asset.
void TerrainCollider::SetTerrainData(int instanceID)
{
    if (instanceID == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(instanceID);
    CreateShape();
}

// The flags are compared as a whole, not bit by bit, so kTerrainWillBeDestroyed has to arrive
// alone, as the destructor of TerrainData sends it.
void TerrainCollider::OnTerrainChanged(int flags)
{
    // Height changes arrive through the heightmap; only the asset's end matters here.
    if (flags == kTerrainWillBeDestroyed)
        ReleaseShape();
}

// CreateShape takes this collider out of the heightmap's list and, on success, adds it again, so a
// caller walking that list must allow for it changing.
void TerrainCollider::RecreateShape(int)
{
    CreateShape();
}

// Unlink calls RemoveCollider on the heightmap from here, so the heightmap must still be alive
// during this callback.
void TerrainCollider::HeightmapDestroyed()
{
    ReleaseShape();
}

void TerrainCollider::Unlink()
{
    if (m_LinkedHeightmap != nullptr)
        m_LinkedHeightmap->RemoveCollider(this);
    m_LinkedHeightmap = nullptr;
}

void TerrainCollider::ReleaseShape()
{
    Collider::ReleaseShape();
    ReleaseTreeColliders();
    Unlink();
}

void TerrainCollider::RebuildShape()
{
    CreateShape();
}

// Ends with everything released if a requirement is missing: the shape is not wanted, or there is
// no asset, terrain manager, height field or attached shape.
void TerrainCollider::CreateShape()
{
    ReleaseShape();
    if (!IsShapeWanted())
        return;
    TerrainData* data = m_TerrainData;
    ITerrainManager* terrain = GetTerrainManagerInterface();
    if (data == nullptr || terrain == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    physicskit::HeightField* field = terrain->GetOrCreateHeightField(heightmap);
    if (field == nullptr)
        return;
    const Vector3f scale = heightmap.GetScale();
    physicskit::ShapeDesc desc(physicskit::kShapeHeightField);
    desc.heightField = field;
    // Turns samples into heights: a sample of kMaxSample stands scale.y high, one of half that
    // value half as high.
    desc.heightScale = scale.y / Heightmap::kMaxSample;
    desc.rowScale = scale.x;
    desc.columnScale = scale.z;
    desc.materialIndexHighBits = uint16_t(terrain->GetDefaultMaterialIndex(heightmap) >> 7);
    desc.holeMaterial = 1;
    desc.meshFlags = 1;
    AttachShape(desc, false);
    if (m_Shape == nullptr)
        return;
    // Linking waits until a shape exists, so the early returns above leave no entry in the
    // heightmap's list.
    heightmap.AddCollider(this);
    m_LinkedHeightmap = &heightmap;
    if (m_CreateTreeColliders)
        CreateTreeColliders(*data);
}

// Trees with a bad prototype index, no prefab or no capsule are skipped. A failed actor instead
// undoes all tree capsules made so far, while the height field stays.
void TerrainCollider::CreateTreeColliders(TerrainData& data)
{
    physicskit::Scene* scene = GetPhysicsScene();
    ITerrainManager* terrain = GetTerrainManagerInterface();
    GameObject* gameObject = GetGameObject();
    Transform* transform = GetTransformPtr();
    if (scene == nullptr || terrain == nullptr || transform == nullptr)
        return;
    TreeDatabase& trees = data.GetTreeDatabase();
    const std::vector<TreePrototype>& prototypes = trees.GetPrototypes();
    const Vector3f origin = transform->GetPosition();
    const Vector3f size = terrain->GetHeightmapSize(data.GetHeightmap());
    const uint32_t messages = gameObject != nullptr ? gameObject->GetSupportedMessages() : 0;
    // Bit 1 wins over bit 2: messages of 3 or 1 give group 2, 2 gives group 1, and neither bit
    // gives 0.
    const uint16_t actorGroup = (messages & 1u) != 0 ? 2 : (messages & 2u) != 0 ? 1 : 0;

    for (const TreeInstance& tree : trees.GetInstances())
    {
        if (tree.index < 0 || tree.index >= int(prototypes.size()))
            continue;
        GameObject* prefab = prototypes[size_t(tree.index)].prefab;
        CapsuleCollider* capsule = prefab != nullptr ? static_cast<CapsuleCollider*>(prefab->FindComponentDerivedFrom(kClassID_CapsuleCollider)) : nullptr;
        if (capsule == nullptr)
            continue;
        const float width = std::fabs(tree.widthScale);
        physicskit::ShapeDesc shape(physicskit::kShapeCapsule);
        shape.userData = this;
        shape.materialIndex = uint16_t(GetKitMaterialIndex());
        shape.group = uint16_t(prefab->GetLayer());
        shape.radius = std::max(width * capsule->GetRadius(), kTreeCapsuleMinimum);
        // The shape's height leaves out the two round ends. A capsule of height 3 and radius 0.5
        // with heightScale 2 and widthScale 1 gives 6 - 1 = 5; one of height 1 at scale 1 gives 0
        // and is raised to the minimum.
        shape.height = std::max(std::max(std::fabs(tree.heightScale * capsule->GetHeight()), kTreeCapsuleMinimum) - 2.0f * width * capsule->GetRadius(),
                                kTreeCapsuleMinimum);
        const Vector3f centre = capsule->GetCenter();
        // Tree positions are fractions of the terrain size: 0.5 along x on a terrain 200 wide lies
        // 100 from the origin. The capsule's own centre is scaled like the tree, then added.
        const Vector3f position = origin + Vector3f(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z) +
                                  Vector3f(centre.x * tree.widthScale, centre.y * tree.heightScale, centre.z * tree.widthScale);
        physicskit::ActorDesc actor;
        actor.globalPose = MakeKitPose(position, Quaternionf::identity);
        actor.group = actorGroup;
        physicskit::ShapeDesc* shapes[1] = {&shape};
        actor.shapes = shapes;
        actor.shapeCount = 1;
        physicskit::Actor* made = shape.isValid() && actor.isValid() ? scene->createActor(actor) : nullptr;
        if (made == nullptr)
        {
            ErrorStringObject("Could not create tree colliders. Maybe there are more Trees then PhysX can handle?", GetInstanceID());
            ReleaseTreeColliders();
            return;
        }
        // Each actor carries exactly one shape, so keeping the shape is enough to find and release
        // the actor later.
        m_TreeShapes.push_back(made->getShapes()[0]);
    }
}

void TerrainCollider::ReleaseTreeColliders()
{
    physicskit::Scene* scene = GetPhysicsScene();
    for (physicskit::Shape* shape : m_TreeShapes)
        if (scene != nullptr)
            scene->releaseActor(shape->getActor());
    m_TreeShapes.clear();
}

void TerrainCollider::HandleTransformChange(int mask)
{
    Collider::HandleTransformChange(mask);
    if (m_Shape != nullptr)
        PlaceStaticShape();
}

// Moves the existing shape instead of building a new one, so a transform change does not touch the
// heightmap link.
void TerrainCollider::PlaceStaticShape()
{
    // The field lies along the world axes at the terrain's position: its rotation and scale
    // take no part.
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    PlaceStaticShapeAtPose(transform->GetPosition(), Quaternionf::identity);
}

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

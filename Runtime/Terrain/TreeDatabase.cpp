// The tree database at run time (prototype data, instance edits) and the Tree component.
#include <algorithm>
#include <cmath>
#include <set>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeComponent.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Passed to both material copies made for a prototype slot, the mesh one and the billboard one.
// TreePrototypeData owns those copies and deletes them itself.
const int kTreeHideFlags = 13;

void DeleteTreeMaterials(std::vector<PPtr<Material>>& materials)
{
    for (const PPtr<Material>& material : materials)
        DeleteObject(static_cast<Material*>(material));
    materials.clear();
}

// Clamps to 0..1, but sends NaN and both infinities to 0: 1.5 becomes 1, while positive infinity
// becomes 0. The finite test has to come first because std::clamp would hand a NaN straight back.
inline float FiniteUnit(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}
} // namespace

// Only the material copies belong to this object. The prefab and the mesh are references to shared
// assets and must not be deleted here.
TreePrototypeData::~TreePrototypeData()
{
    DeleteTreeMaterials(billboardMaterials);
    DeleteTreeMaterials(meshMaterials);
}

TreeDatabase::~TreeDatabase()
{
    ClearPrototypeData();
}

// The vector holds owning raw pointers, so each entry is deleted before the list is emptied.
// Pointers to prototype data taken earlier dangle after this call.
void TreeDatabase::ClearPrototypeData()
{
    for (TreePrototypeData* data : m_PrototypeData)
        delete data;
    m_PrototypeData.clear();
}

void TreeDatabase::NotifyOwnerUsers(int flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

// Keeps m_PrototypeData parallel to m_Prototypes: one entry is allocated per prototype before any
// is set up, so a prototype whose setup gives up still holds its place and a tree's index fits
// both lists. Users are notified last, when the new entries are ready to be read.
void TreeDatabase::RebuildPrototypeData()
{
    ClearPrototypeData();
    m_PrototypeData.reserve(m_Prototypes.size());
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
        m_PrototypeData.push_back(new TreePrototypeData());
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
        SetupPrototypeData(*m_PrototypeData[i], m_Prototypes[i]);
    NotifyOwnerUsers(kTerrainFlushEverythingImmediately);
}

// Fills one entry and may stop early, leaving the rest of it at its defaults: a missing prefab
// leaves no mesh, and a missing material leaves the mesh set but the material arrays empty. Code
// reading an entry must allow for both.
void TreeDatabase::SetupPrototypeData(TreePrototypeData& data, const TreePrototype& prototype)
{
    data.prefab = prototype.prefab;
    GameObject* prefab = prototype.prefab;
    if (prefab == nullptr)
    {
        ErrorStringObject(FormatString("A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of the %s asset in "
                                       "a scene and make it reference only tree prefabs that exist.",
                                       m_Owner != nullptr ? m_Owner->GetName() : "")
                              .c_str(),
                          m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
        return;
    }
    const std::string name = prefab->GetName();
    MeshFilter* filter = static_cast<MeshFilter*>(prefab->FindComponentDerivedFrom(kClassID_MeshFilter));
    Renderer* renderer = static_cast<Renderer*>(prefab->FindComponentDerivedFrom(kClassID_Renderer));
    Mesh* mesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
    if (mesh == nullptr || renderer == nullptr)
    {
        WarningStringObject(("The tree " + name + " couldn't be instanced because the prefab contains no valid mesh renderer").c_str(),
                            prefab->GetInstanceID());
        return;
    }
    data.mesh = PPtr<Mesh>(mesh);
    const int count = renderer->GetMaterialCount();
    // All slots are checked before the arrays are sized, so a prefab with one missing material
    // gets no copies at all, and the loop below can dereference each material.
    for (int i = 0; i < count; ++i)
        if (static_cast<Material*>(renderer->GetMaterial(i)) == nullptr)
        {
            WarningStringObject(("The tree " + name + " couldn't be instanced because one of the materials is missing").c_str(),
                                prefab->GetInstanceID());
            return;
        }
    // The four arrays share one index, the renderer's material slot. They must be sized before
    // SetupPrototypeMaterial runs, since it ignores slots past the end of meshMaterials.
    data.halfOverCutoff.assign(size_t(count), 0.0f);
    data.meshMaterials.assign(size_t(count), PPtr<Material>());
    data.materialColors.assign(size_t(count), ColorRGBAf(0, 0, 0, 0));
    data.billboardMaterials.assign(size_t(count), PPtr<Material>());
    // A false result only warns, once for each such slot. The prototype keeps its mesh and copies,
    // and the measurements below are still taken.
    for (int i = 0; i < count; ++i)
        if (!SetupPrototypeMaterial(data, size_t(i), *static_cast<Material*>(renderer->GetMaterial(i))))
            WarningStringObject(("The tree " + name + " must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work "
                                                      "correctly.")
                                    .c_str(),
                                prefab->GetInstanceID());
    data.meshBounds = mesh->GetBounds();
    const Vector3f c = data.meshBounds.GetCenter(), e = data.meshBounds.GetExtent();
    data.treeHeight = 2.0f * e.y;
    data.treeTop = c.y + e.y;
    // The width comes from the side farthest from the pivot, not from the box's own width, so an
    // off-centre tree gets a wider value. With centre x 0.5, extent x 2, centre z 0 and extent z
    // 1, the farthest side is 2.5 and the width 4.75; at a height of 10 the aspect ratio is 0.475.
    data.treeWidth = 1.9f * std::max(std::max(std::fabs(c.x - e.x), std::fabs(c.x + e.x)), std::max(std::fabs(c.z - e.z), std::fabs(c.z + e.z)));
    data.aspectRatio = data.treeWidth / data.treeHeight;
    data.bendFactor = prototype.bendFactor;
}

// Makes this slot's two private copies, so the prefab's own material is left unchanged. Returns
// false when the shader names no "BillboardShader" dependency; the billboard copy then keeps the
// original shader.
bool TreeDatabase::SetupPrototypeMaterial(TreePrototypeData& data, size_t i, Material& material)
{
    if (i >= data.meshMaterials.size())
        return true;
    static const int color = FastPropertyName().Init("_Color");
    static const int cutoff = FastPropertyName().Init("_Cutoff");
    static const int halfOverCutoff = FastPropertyName().Init("_HalfOverCutoff");
    static const int bendTree = FastPropertyName().Init("_TerrainEngineBendTree");
    data.materialColors[i] = material.HasProperty(color) ? material.GetColor(color) : ColorRGBAf(1, 1, 1, 1);
    // A cutoff of 0.25 gives 2; a material without the property gets 1.
    data.halfOverCutoff[i] = material.HasProperty(cutoff) ? 0.5f / material.GetFloat(cutoff) : 1.0f;
    // Whatever copy the slot held is deleted before the slot is overwritten, because the slot is
    // its owner.
    DeleteObject(static_cast<Material*>(data.meshMaterials[i]));
    data.meshMaterials[i] = PPtr<Material>(Material::CreateMaterialCopy(material, kTreeHideFlags));
    DeleteObject(static_cast<Material*>(data.billboardMaterials[i]));
    Material* billboard = Material::CreateMaterialCopy(material, kTreeHideFlags);
    // Stored before the shader lookup can fail, so the copy is still released with the prototype
    // data.
    data.billboardMaterials[i] = PPtr<Material>(billboard);
    Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
    Shader* billboardShader = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    if (billboardShader == nullptr)
        return false;
    billboard->SetShader(billboardShader);
    billboard->SetColor(color, data.materialColors[i]);
    billboard->SetFloat(halfOverCutoff, data.halfOverCutoff[i]);
    billboard->SetMatrix(bendTree, Matrix4x4f::identity);
    return true;
}

// Compacts the array in place and keeps the order of the remaining trees. The write position never
// passes the read position, so no unread tree is overwritten. With three prototypes, indices 0, 5,
// 2, 5 become 0, 2, and the set reduces the two bad trees to one message about 5.
void TreeDatabase::RemoveInvalidTrees()
{
    std::set<int> removed;
    size_t kept = 0;
    for (size_t i = 0; i < m_Instances.size(); ++i)
    {
        TreeInstance tree = m_Instances[i];
        tree.position = Vector3f(FiniteUnit(tree.position.x), FiniteUnit(tree.position.y), FiniteUnit(tree.position.z));
        if (tree.index < 0 || tree.index >= int(m_Prototypes.size()))
        {
            removed.insert(tree.index);
            continue;
        }
        m_Instances[kept++] = tree;
    }
    m_Instances.resize(kept);
    for (int index : removed)
        ErrorString(FormatString("Tree removed: invalid prototype index %d", index).c_str());
}

// Rejects a bad index before touching the array. With an owner, the caller's height is replaced by
// the ground height as a fraction of the terrain's height: 150 on a terrain 600 high is stored as
// 0.25.
bool TreeDatabase::InsertTree(const TreeInstance& tree)
{
    if (tree.index < 0 || tree.index >= int(m_Prototypes.size()))
    {
        ErrorString(FormatString("Cannot add tree instance: invalid prototype index %d", tree.index).c_str());
        return false;
    }
    m_Instances.push_back(tree);
    if (m_Owner != nullptr)
    {
        const Heightmap& heightmap = m_Owner->GetHeightmap();
        TreeInstance& added = m_Instances.back();
        const float size = heightmap.GetSize().y;
        added.position.y = size != 0.0f ? heightmap.GetInterpolatedHeight(added.position.x, added.position.z) / size : 0.0f;
    }
    // Sweeps the whole array, not just the new tree, so older trees with invalid indices can
    // disappear here too.
    RemoveInvalidTrees();
    NotifyOwnerUsers(kTerrainTreeInstances);
    return true;
}

// Centre and radius use the same normalized units as tree positions, and center.y is compared with
// z. Height is ignored, a tree exactly on the circle is removed, and prototypeIndex -1 matches
// every prototype.
int TreeDatabase::EraseTreesInRadius(const Vector2f& center, int prototypeIndex, float radius)
{
    const float radiusSquared = radius * radius;
    std::vector<TreeInstance> staying;
    staying.reserve(m_Instances.size());
    for (const TreeInstance& tree : m_Instances)
    {
        const float dx = tree.position.x - center.x;
        const float dz = tree.position.z - center.y;
        if ((prototypeIndex == -1 || tree.index == prototypeIndex) && dx * dx + dz * dz <= radiusSquared)
            continue;
        staying.push_back(tree);
    }
    // Counted before the cleanup below, so trees dropped there for a bad index are not in the
    // result. When nothing was hit, the array stays as it was and users are not notified.
    const int removed = int(m_Instances.size() - staying.size());
    if (removed == 0)
        return 0;
    m_Instances.swap(staying);
    RemoveInvalidTrees();
    NotifyOwnerUsers(kTerrainTreeInstances);
    return removed;
}

// Recomputes each tree's stored height from the current heightmap, for use after the ground has
// changed. A terrain of zero height gives 0 instead of dividing by zero; without an owner the
// heights stay as they are.
void TreeDatabase::SnapTreesToHeightmap()
{
    if (m_Owner != nullptr)
    {
        const Heightmap& heightmap = m_Owner->GetHeightmap();
        const float size = heightmap.GetSize().y;
        for (TreeInstance& tree : m_Instances)
            tree.position.y = size != 0.0f ? heightmap.GetInterpolatedHeight(tree.position.x, tree.position.z) / size : 0.0f;
    }
    RemoveInvalidTrees();
    NotifyOwnerUsers(kTerrainTreeInstances);
}

// ---- Tree ------------------------------------------------------------------------------------

IMPLEMENT_CLASS_WITH_CALLBACKS(Tree, &Tree::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Tree)

Tree::Tree(MemLabel label, ObjectCreationMode mode) : Super(label, mode) {}

Tree::~Tree() {}

namespace
{
// Adapts the message system's plain function signature to the member call. The cast relies on the
// handler being registered for Tree's class ID.
void HandleTreeWillRenderObject(Object* receiver, int, const MessagePayload&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}
} // namespace

void Tree::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnWillRenderObject, &HandleTreeWillRenderObject, kMessageArgNone);
}

// Does nothing without a game object or a component that is exactly a MeshRenderer; other renderer
// kinds are not looked for.
void Tree::OnWillRenderObject()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    Renderer* renderer = static_cast<Renderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer));
    if (renderer == nullptr)
        return;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    // Wind is summed over the renderer's world bounds, so it follows where the tree is drawn and
    // how big it is. Without a time manager the time stays 0.
    const WindForce wind = SumWindForces(GetWindZoneList(), bounds.GetCenter(), bounds.GetExtent(), t);
    Transform* transform = gameObject->GetTransform();
    const Vector3f world(wind.x, wind.y, wind.z);
    // The conjugate of a unit rotation is its inverse, so this turns world wind into the tree's
    // own axes. For a tree turned 180 degrees about y, wind (1, 0, 0) becomes (-1, 0, 0). Scale is
    // not undone, and turbulence, having no direction, goes unrotated into w.
    const Vector3f local = transform != nullptr ? RotateVectorByQuat(Conjugate(transform->GetRotation()), world) : world;
    static const int windName = FastPropertyName().Init("_Wind");
    MaterialPropertyBlock& block = renderer->GetOrCreatePropertyBlock();
    // Clearing first keeps one current "_Wind" entry in the block, but also discards any other
    // property set on this renderer's block. The hash is recomputed last because it has to reflect
    // the new contents.
    block.Clear();
    block.AddPropertyVector(windName, Vector4f(local.x, local.y, local.z, wind.turbulence));
    renderer->ComputeCustomPropertiesHash();
}

// Tree adds no serialized fields of its own; the wind is worked out afresh for each render.
template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Tree)

/*
 * Stores a terrain asset, prepares it after loading and tells the game objects that use it about
 * changes. The Transfer templates define the stored form, with the tree records passing through
 * the detail database. After a load the heightmap and details are validated before anything
 * derived from them is rebuilt, and users are notified once the prototype data is ready. Users are
 * kept as instance identifiers and resolved only when a message is sent.
 */
#include "Runtime/Terrain/TerrainData.h"
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/BoundsTransfer.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainManager.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(TerrainData, &TerrainData::InitializeClass, nullptr, &TerrainData::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(TerrainData)

// ---- The stored records ----------------------------------------------------------------------
template<class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    TransferAABB(transfer, bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    // A byte array can end at any offset, so the position is aligned again before the next field;
    // the second array needs the same.
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    TransferColorField(transfer, "healthyColor", healthyColor, kVectorFieldMetaFlag);
    TransferColorField(transfer, "dryColor", dryColor, kVectorFieldMetaFlag);
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
}

template<class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    TransferVectorField(transfer, "position", position);
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    TransferPackedColorField(transfer, "color", color);
    TransferPackedColorField(transfer, "lightmapColor", lightmapColor);
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

namespace
{
// A Vector3f element of a stored array.
struct StoredVector3f
{
    // Wraps the vector so that each array element has a type string and named x, y and z fields of
    // its own.
    Vector3f value;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};
} // namespace

// One body serves reading and writing, so the names and order of these calls make up the stored
// form; changing them affects existing assets.
template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    std::vector<StoredVector3f> rotations;
    if constexpr (TransferFunction::kIsWriting)
        for (const Vector3f& r : m_RandomRotations)
            rotations.push_back(StoredVector3f{r});
    transfer.Transfer(rotations, "m_RandomRotations");
    if constexpr (TransferFunction::kIsReading)
    {
        // Cleared first, so that reading into an object that already has rotations replaces them
        // instead of appending.
        m_RandomRotations.clear();
        for (const StoredVector3f& r : rotations)
            m_RandomRotations.push_back(r.value);
    }
    // This name has no m_ prefix, unlike the others here, and is part of the stored form.
    TransferColorField(transfer, "WavingGrassTint", m_WavingGrassTint, kVectorFieldMetaFlag);
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // Tree records live in the TreeDatabase but are stored here, so m_Trees must be valid whenever
    // this runs.
    transfer.Transfer(m_Trees->m_Instances, "m_TreeInstances");
    transfer.Transfer(m_Trees->m_Prototypes, "m_TreePrototypes");
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
}
INSTANTIATE_TEMPLATE_TRANSFER(DetailDatabase)

// ---- TerrainData -----------------------------------------------------------------------------

TerrainData::TerrainData(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase), m_Heightmap(this)
{
}

// The message makes a TerrainCollider on a user object release its shape, which calls back into
// m_Heightmap to unlink. That is why it must be sent from the destructor body, before the members
// are destroyed.
TerrainData::~TerrainData()
{
    // Users hear of it while every member is intact.
    NotifyUsers(kTerrainWillBeDestroyed);
    m_Users.clear();
}

// TerrainCollider builds no shape while there is no terrain manager, so this has to run before
// colliders can work.
void TerrainData::InitializeClass()
{
    RegisterTerrainInternalCalls();
    InitializeTerrainManager();
}

void TerrainData::CleanupClass()
{
    CleanupTerrainManager();
}

// The atlas is packed only if the detail grid passes validation. Marking the prototypes as changed
// leaves their rebuild to a later RebuildPrototypesWhenChanged, such as the one in AwakeAfterLoad.
void TerrainData::AwakeAfterThreadedLoad()
{
    m_Heightmap.Validate();
    if (m_DetailDatabase.ValidateDetails())
        m_DetailDatabase.PackPreloadedAtlas();
    m_DetailDatabase.MarkPrototypesChanged();
    m_SplatDatabase.RegenerateBaseMap(false);
}

// Order matters: the detail, tree and splat data are brought up to date before users are told to
// flush, so that receivers do not pick up stale prototypes. Bit 2 of the mode selects an immediate
// prototype rebuild and an upload of the base map; without it the base map is updated only if
// dirty.
void TerrainData::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_Heightmap.Validate();
    // The result can be ignored, because a grid that does not fit has been dropped by then.
    m_DetailDatabase.ValidateDetails();
    m_DetailDatabase.MarkPrototypesChanged();
    if ((mode & 2) != 0)
        m_DetailDatabase.RebuildPrototypesWhenChanged();
    m_TreeDatabase.RebuildPrototypeData();
    m_SplatDatabase.AwakeAfterLoad(mode);
    NotifyUsers(kTerrainFlushEverythingImmediately);
    // Separate from the message above, since TerrainCollider ignores the flush flag and takes
    // height changes from the heightmap.
    m_Heightmap.UpdatePhysics();
    if ((mode & 2) != 0)
        m_SplatDatabase.UploadBaseMap();
    else
        m_SplatDatabase.UpdateBaseMapIfDirty();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_TreeDatabase.RemoveInvalidTrees();
}

// A null user counts as identifier 0 here, and in AddUser and RemoveUser too.
bool TerrainData::HasUser(GameObject* user) const
{
    return m_Users.count(user != nullptr ? user->GetInstanceID() : 0) != 0;
}

// The set holds a user once however often it is added, so a single RemoveUser takes it out; uses
// are not counted.
void TerrainData::AddUser(GameObject* user)
{
    m_Users.insert(user != nullptr ? user->GetInstanceID() : 0);
}

void TerrainData::RemoveUser(GameObject* user)
{
    m_Users.erase(user != nullptr ? user->GetInstanceID() : 0);
}

// Because a copy is walked, a user removed by an earlier receiver still gets this message, and one
// added meanwhile does not. With users 3 and 8, if 3 removes 8, then 8 is still told.
void TerrainData::NotifyUsers(int flags)
{
    // A receiver may add or remove users (disabling a terrain does): walk a copy.
    const std::vector<int> users(m_Users.begin(), m_Users.end());
    for (int id : users)
    {
        // Resolving the identifier yields null for an object that is gone; it is skipped, but its
        // identifier stays in the set.
        GameObject* user = static_cast<GameObject*>(PPtrBase::ResolveOfClass(id, kClassID_GameObject));
        if (user == nullptr)
            continue;
        user->SendMessageToComponents(kOnTerrainChanged, MessagePayload::Int(flags));
    }
}

// The tree database has no call of its own, as its records travel inside m_DetailDatabase. The
// user set is not stored, so users must be added again at run time.
template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase");
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase");
    transfer.Transfer(m_Heightmap, "m_Heightmap");
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

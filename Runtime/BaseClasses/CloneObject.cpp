#include "Runtime/BaseClasses/CloneObject.h"
#include <algorithm>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const size_t kInitialRemapTableSize = 64;

ScheduleDelayedCallFunction s_ScheduleDelayedCall = nullptr;
} // namespace

// ---- TempRemapTable ----------------------------------------------------------------------------

TempRemapTable::TempRemapTable()
    : m_Pairs(kMemTempAlloc)
{
}

void TempRemapTable::Reserve(size_t count)
{
    m_Pairs.reserve(count);
}

const TempRemapTable::Pair* TempRemapTable::LowerBound(int sourceID) const
{
    const Pair* first = m_Pairs.begin();
    size_t count = m_Pairs.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (first[half].sourceID < sourceID)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
        {
            count = half;
        }
    }
    return first;
}

void TempRemapTable::Insert(int sourceID, int copyID)
{
    const Pair* found = LowerBound(sourceID);
    if (found != m_Pairs.end() && found->sourceID == sourceID)
        return;
    const Pair pair = {sourceID, copyID, nullptr, nullptr};
    m_Pairs.insert(m_Pairs.begin() + (found - m_Pairs.begin()), pair);
}

bool TempRemapTable::Find(int sourceID, int& copyID) const
{
    const Pair* found = LowerBound(sourceID);
    if (found == m_Pairs.end() || found->sourceID != sourceID)
        return false;
    copyID = found->copyID;
    return true;
}

void TempRemapTable::Append(Object& source, Object& copy)
{
    const Pair pair = {source.GetInstanceID(), copy.GetInstanceID(), &source, &copy};
    m_Pairs.push_back(pair);
}

static bool LessSourceID(const TempRemapTable::Pair& a, const TempRemapTable::Pair& b)
{
    return a.sourceID < b.sourceID;
}

void TempRemapTable::Sort()
{
    // Shells are made in hierarchy order, which usually matches the sources' identifier
    // order: a table already strictly ascending has nothing to sort or drop.
    bool ascending = true;
    for (size_t i = 1; i < m_Pairs.size(); ++i)
    {
        if (m_Pairs[i - 1].sourceID >= m_Pairs[i].sourceID)
        {
            ascending = false;
            break;
        }
    }
    if (ascending)
        return;
    // Stable, so that of equal sources the first added comes first and is the one kept.
    std::stable_sort(m_Pairs.begin(), m_Pairs.end(), &LessSourceID);
    size_t kept = 0;
    for (size_t i = 0; i < m_Pairs.size(); ++i)
    {
        if (kept == 0 || m_Pairs[kept - 1].sourceID != m_Pairs[i].sourceID)
            m_Pairs[kept++] = m_Pairs[i];
    }
    m_Pairs.resize(kept);
}

int RemapFunctorTempRemapTable::GenerateInstanceID(int instanceID, uint32_t)
{
    int copyID = 0;
    if (m_Table.Find(instanceID, copyID))
        return copyID;
    return instanceID;
}

// ---- Shells --------------------------------------------------------------------------------------

Object* CreateCloneShell(Object& source)
{
    const int classID = source.GetClassID();
    Object* shell = CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (shell == nullptr)
        return nullptr;
    // The script must be in place before the data arrives: its fields decide what is read.
    // Script components get their script before any data is read into them, so that they
    // can read the source's script fields.
    if (IsDerivedFrom(classID, kClassID_TalvexBehaviour))
        ScriptHooks::CopyScriptFrom(*shell, source);
    return shell;
}

namespace
{
// Holds the object registry while a game object's shells are made, so they are registered
// under one lock instead of one each; released around script shells, which may run script code.
class CloneRegistryLock
{
public:
    CloneRegistryLock() { LockObjectRegistry(); }
    ~CloneRegistryLock() { UnlockObjectRegistry(); }
    CloneRegistryLock(const CloneRegistryLock&) = delete;
    CloneRegistryLock& operator=(const CloneRegistryLock&) = delete;
};

// CreateCloneShell for a caller that holds the object registry.
Object* CreateCloneShellLocked(Object& source)
{
    const int classID = source.GetClassID();
    if (IsDerivedFrom(classID, kClassID_TalvexBehaviour))
    {
        UnlockObjectRegistry();
        Object* shell = CreateCloneShell(source);
        LockObjectRegistry();
        return shell;
    }
    return CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}
} // namespace

Transform* CloneGameObjectShells(GameObject& gameObject, Transform* transform, TempRemapTable& table)
{
    GameObject* copy;
    {
        CloneRegistryLock registryLock;
        copy = static_cast<GameObject*>(CreateObjectByClassId(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefaultNoLock));
        if (copy == nullptr)
            return nullptr;
        table.Append(gameObject, *copy);

        // The links are made here; the data transfer of a live copy leaves them out.
        const int componentCount = gameObject.GetComponentCount();
        copy->ReserveComponents(componentCount);
        for (int i = 0; i < componentCount; ++i)
        {
            // A missing component has nothing to copy; the copy simply goes without it.
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component == nullptr)
                continue;
            Component* componentCopy = static_cast<Component*>(CreateCloneShellLocked(*component));
            if (componentCopy == nullptr)
                continue;
            copy->AddComponentInternal(*componentCopy);
            table.Append(*component, *componentCopy);
        }
    }

    if (transform == nullptr)
        return nullptr;
    Transform* transformCopy = copy->GetTransform();
    if (transformCopy == nullptr)
        return nullptr;

    const Transform::TransformList& children = transform->GetChildren();
    Transform::TransformList& childCopies = transformCopy->GetChildrenInternal();
    childCopies.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i)
    {
        Transform* child = children[i].Get();
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject == nullptr)
            continue;
        Transform* childCopy = CloneGameObjectShells(*childObject, child, table);
        if (childCopy == nullptr)
            continue;
        childCopy->SetParentInternal(transformCopy);
        childCopies.push_back(LazyObjectPtr<Transform>(childCopy));
    }
    return transformCopy;
}

// The game object a copy of source starts from: source itself, or the game object of a
// component; null for anything else.
static GameObject* GameObjectToCopy(Object& source)
{
    const int classID = source.GetClassID();
    if (IsDerivedFrom(classID, GameObject::kClassID))
        return static_cast<GameObject*>(&source);
    if (IsDerivedFrom(classID, Component::kClassID))
        return static_cast<Component&>(source).GetGameObject();
    return nullptr;
}

void CollectAndCreateCloneShells(Object& source, TempRemapTable& table)
{
    table.Reserve(kInitialRemapTableSize);
    GameObject* gameObject = GameObjectToCopy(source);
    if (gameObject != nullptr)
    {
        // Only the game object's own subtree: the copy starts as a root.
        CloneGameObjectShells(*gameObject, gameObject->GetTransform(), table);
    }
    else
    {
        Object* shell = CreateCloneShell(source);
        if (shell != nullptr)
            table.Append(source, *shell);
    }
    table.Sort();
}

// ---- Copying the data ---------------------------------------------------------------------------

// Writes source into the writer's blocks and reads the copy from them.
static void CopyObjectData(Object& source, Object& copy, BlockMemoryCacheWriter& blocks)
{
    BinaryWriteTransfer write(kTransferLiveObjectCopy, kBuildTargetCurrentPlatform);
    CachedWriter& writer = write.GetCachedWriter();
    writer.InitWrite(blocks);
    source.WriteObject(write);
    const size_t length = writer.GetPosition();
    writer.CompleteWriting();

    MemoryCacherReadBlocks readBlocks(blocks.GetBlocks(), blocks.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer read(kTransferLiveObjectCopy);
    CachedReader& reader = read.GetCachedReader();
    reader.InitRead(readBlocks, 0, length);
    reader.InitResourceImages(nullptr);
    copy.ReadObject(read);
    reader.End();
}

Object* CloneObjectHierarchy(Object& source, TempRemapTable& table)
{
    CollectAndCreateCloneShells(source, table);

    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    RemapReferencesTransfer remap(kTransferLiveObjectCopy, true);
    remap.SetGenerateIDFunctor(&functor);

    for (const TempRemapTable::Pair& pair : table)
    {
        // Nothing but field lists has run since the shells were made: the pointers still hold.
        Object* sourceObject = pair.source != nullptr ? pair.source : PPtrBase::Resolve(pair.sourceID);
        Object* copy = pair.copy != nullptr ? pair.copy : PPtrBase::Resolve(pair.copyID);
        if (sourceObject == nullptr || copy == nullptr)
            continue;
        // References arrive as the sources' instance IDs; the remap moves those that point
        // into the copied set over to the copies.
        CopyObjectData(*sourceObject, *copy, blocks);
        copy->RemapObjectReferences(remap);
    }

    int copyID = 0;
    if (!table.Find(source.GetInstanceID(), copyID))
        return nullptr;
    return PPtrBase::Resolve(copyID);
}

// ---- Naming, placing, awakening ------------------------------------------------------------------

static void AppendCloneToName(Object& copy)
{
    // Copied first: setting the name may free the text GetName returned.
    TempString name(copy.GetName());
    name += "(Clone)";
    copy.SetName(name.c_str());
}

void AwakeClonedObjects(const TempRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* copy = PPtrBase::Resolve(pair.copyID);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    queue.AwakeInScriptOrder(kDidLoadFromSerializedCopy);
}

Object* CloneObject(Object& source)
{
    TempRemapTable table;
    Object* copy = CloneObjectHierarchy(source, table);
    if (copy != nullptr)
        AppendCloneToName(*copy);
    AwakeClonedObjects(table);
    return copy;
}

// The transform that places a copy: its own for a game object, its game object's for a
// component; null otherwise.
static Transform* TransformToPlace(Object& copy)
{
    GameObject* gameObject = GameObjectToCopy(copy);
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

Object* CloneAndPlaceObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table)
{
    Object* copy = CloneObjectHierarchy(source, table);
    if (copy == nullptr)
        return nullptr;
    Transform* transform = TransformToPlace(*copy);
    AppendCloneToName(*copy);
    if (transform != nullptr)
    {
        // A rect transform brings its derived state up to date before it is moved.
        if (transform->GetClassID() == kClassID_RectTransform)
            transform->AwakeAfterLoad(kDefaultAwake);
        // The copy is a root, so these become its local pose.
        transform->SetPosition(position);
        transform->SetRotationNormalized(rotation);
    }
    return copy;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* copy = CloneAndPlaceObject(source, position, rotation, table);
    AwakeClonedObjects(table);
    return copy;
}

// ---- Delayed destruction ----------------------------------------------------------------------

void SetScheduleDelayedCallFunction(ScheduleDelayedCallFunction schedule)
{
    s_ScheduleDelayedCall = schedule;
}

void DestroyObjectDelayedCallback(Object* object, void*)
{
    DestroyObjectChecked(object, kDestroyObjectDefault);
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    // Without a delayed-call service there is nothing that could run the call later.
    if (s_ScheduleDelayedCall == nullptr)
        return;
    const int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    s_ScheduleDelayedCall(&DestroyObjectDelayedCallback, instanceID, nullptr, nullptr, kDestroyDelayedCallModeMask,
                          delaySeconds, 0.0f);
}

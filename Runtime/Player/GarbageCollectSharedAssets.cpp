/*
 * Finds loaded objects that nothing alive refers to and unloads them, in four phases that share
 * one state object. The first phase fills a table of objects and marks the roots; the second maps
 * identifiers of the still unmarked entries to table indices. Marking then drains a stack of
 * indices: visiting an object yields identifiers, and MarkInstanceID turns each into an index,
 * sets its mark and pushes it unless its class is a leaf. The serialized transfer and the managed
 * heap walk feed that same method through callbacks. The last phase collects the unmarked
 * identifiers, drops the table and unloads by identifier.
 */
#include "Runtime/Player/GarbageCollectSharedAssets.h"
#include <chrono>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The hide flag that keeps an object, and what it refers to, out of the sweep.
constexpr int kUnusedAssetsKeepHideFlag = 4;

// Classes whose objects are kept when referenced but whose references are not followed:
// textures, meshes, managers and asset containers hold nothing the sweep must keep alive
// through them. Exact identifiers only; derived classes are followed.
bool IsUnusedAssetsLeafClass(uint32_t classID)
{
    switch (classID)
    {
    case kClassID_Texture:
    case kClassID_Texture2D:
    case kClassID_Mesh:
    case kClassID_TagManager:
    case kClassID_RenderTexture:
    case kClassID_Cubemap:
    case kClassID_ScriptMapper:
    case kClassID_TalvexScript:
    case kClassID_Texture3D:
    case kClassID_AssetBundle:
    case kClassID_ResourceManager:
    case kClassID_NetworkManager:
    case kClassID_PreloadData:
    case kClassID_WebCamTexture:
    case kClassID_SparseTexture:
        return true;
    default:
        return false;
    }
}

uint64_t UnusedAssetsNowNanoseconds()
{
    // The steady clock never runs backwards, so a change of the system time cannot spoil a phase's
    // duration.
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The report's milliseconds: single-precision seconds, times 1000.
double UnusedAssetsMilliseconds(uint64_t start, uint64_t end)
{
    // For example, 2,500,000 ns becomes 0.0025 s and is reported as 2.5 ms.
    return double(float(double(end - start) * 1e-9) * 1000.0f);
}

int UnusedAssetsLoadedObjectCount()
{
    const InstanceIdMap* map = GetInstanceIdMap();
    return map != nullptr ? int(map->size()) : 0;
}

// The managed pass reports engine objects reached through managed references.
void MarkUnusedAssetsFromManaged(ScriptingObjectPtr* objects, int count, void* userData)
{
    // The user data is the collector that MarkObjects passed when it began the walk.
    GarbageCollectorState* state = static_cast<GarbageCollectorState*>(userData);
    for (int i = 0; i < count; ++i)
        state->MarkInstanceID(GetScriptingObjectInstanceId(objects[i]));
}

size_t UnusedAssetsHashHome(int32_t instanceID, size_t mask)
{
    // The mask must be a power of two minus one, so that the AND gives a valid bucket: with 32
    // buckets the mask is 31 and the home lies in 0 to 31.
    return size_t(JenkinsIntegerHash(uint32_t(instanceID))) & mask;
}
} // namespace

int GenericSlowGarbageCollector::GenerateInstanceID(int instanceID, uint32_t)
{
    // VisitGeneric's transfer arrives here for the references it meets, so marking may push more
    // work on the stack while an object is still being visited.
    m_State->MarkInstanceID(instanceID);
    return instanceID;
}

GarbageCollectorState::GarbageCollectorState(bool includeManagedReferences)
    : m_Table(kMemGarbageCollector)
    , m_DirectMap(kMemGarbageCollector)
    , m_HashKeys(kMemGarbageCollector)
    , m_HashValues(kMemGarbageCollector)
    , m_HashMask(0)
    , m_HashCount(0)
    , m_MarkStack(kMemGarbageCollector)
    , m_Transfer(kTransferFlags, false)
    , m_Functor(this)
    , m_IncludeManagedReferences(includeManagedReferences)
    , m_LivenessWalk(nullptr)
    , m_InitialObjectCount(0)
{
    // The transfer keeps reporting to a member of this same object, which is one reason the state
    // cannot be copied.
    m_Transfer.SetGenerateIDFunctor(&m_Functor);
    // Even before CreateObjectMapping there are 32 empty buckets, so a lookup made early ends with
    // a miss instead of probing an array of size zero.
    HashReserve(0);
}

GarbageCollectorState::~GarbageCollectorState()
{
    // Ends a walk that is still open when the state goes away. MarkObjects clears the pointer
    // after ending its walk, so the same walk is not ended twice.
    if (m_LivenessWalk != nullptr)
        EndScriptingLivenessWalk(m_LivenessWalk);
}

// ---- Index maps -------------------------------------------------------------------------------

void GarbageCollectorState::HashReserve(size_t count)
{
    // The bucket count is a power of two and at least twice the expected entries: 20 entries need
    // 40, which gives 64 buckets. The table does not grow on insertion, so callers must reserve
    // for all they will insert; the spare empty buckets are what stop the probe loops.
    size_t buckets = 32;
    while (buckets < count * 2)
        buckets *= 2;
    m_HashKeys.clear();
    m_HashKeys.resize(buckets, int32_t(kInstanceIdMapEmptyKey));
    // Values stay uninitialised because one is read only after its key has matched, and HashInsert
    // writes both together.
    m_HashValues.resize_uninitialized(buckets);
    m_HashMask = buckets - 1;
    m_HashCount = 0;
}

void GarbageCollectorState::HashInsert(int32_t instanceID, int32_t index)
{
    // Probing starts at the home bucket and wraps round at the end: with mask 31, bucket 31 is
    // followed by bucket 0. An identifier already present keeps its first index.
    for (size_t bucket = UnusedAssetsHashHome(instanceID, m_HashMask);; bucket = (bucket + 1) & m_HashMask)
    {
        if (m_HashKeys[bucket] == instanceID)
            return;
        if (m_HashKeys[bucket] == kInstanceIdMapEmptyKey)
        {
            m_HashKeys[bucket] = instanceID;
            m_HashValues[bucket] = index;
            ++m_HashCount;
            return;
        }
    }
}

int32_t GarbageCollectorState::HashFind(int32_t instanceID) const
{
    // The two reserved keys must be refused before probing: an empty bucket would otherwise match
    // the empty key and hand back an uninitialised value.
    if (instanceID == kInstanceIdMapEmptyKey || instanceID == kInstanceIdMapDeletedKey)
        return -1;
    for (size_t bucket = UnusedAssetsHashHome(instanceID, m_HashMask);; bucket = (bucket + 1) & m_HashMask)
    {
        if (m_HashKeys[bucket] == instanceID)
            return m_HashValues[bucket];
        // An empty bucket proves the identifier absent, because HashInsert would have used that
        // bucket and nothing is removed between reservations.
        if (m_HashKeys[bucket] == kInstanceIdMapEmptyKey)
            return -1;
    }
}

// ---- Marking ----------------------------------------------------------------------------------

void GarbageCollectorState::PushUnlessLeaf(int index)
{
    // A leaf is already marked by the caller and so survives; staying off the stack only means
    // that its own references are not visited.
    if (!IsUnusedAssetsLeafClass(m_Table[size_t(index)].bits & kClassIDMask))
        m_MarkStack.push_back(index);
}

void GarbageCollectorState::MarkInstanceID(int instanceID)
{
    // Zero stands for no reference.
    if (instanceID == 0)
        return;
    int32_t index = -1;
    // A filled direct map holds all the positive identifiers that were mapped, so a positive one
    // beyond its end is a miss and needs no hash lookup. Negative identifiers, and positive ones
    // when the direct map is empty, go to the hash map.
    if (instanceID > 0 && !m_DirectMap.empty())
    {
        if (size_t(instanceID) < m_DirectMap.size())
            index = m_DirectMap[size_t(instanceID)];
    }
    else
    {
        index = HashFind(instanceID);
    }
    // A miss is normal: the object may be a root marked before the mapping, a scene game object or
    // transform kept out of the table, or not loaded at all.
    if (index < 0)
        return;
    Entry& entry = m_Table[size_t(index)];
    if ((entry.bits & kMarkedBit) != 0)
        return;
    // The mark is set before the push, so cycles end and an index enters the stack at most once.
    entry.bits |= kMarkedBit;
    PushUnlessLeaf(index);
}

void GarbageCollectorState::MarkObject(Object* object)
{
    if (object != nullptr)
        MarkInstanceID(object->GetInstanceID());
}

// ---- FindLiveObjects ----------------------------------------------------------------------------

void GarbageCollectorState::FindLiveObjects()
{
    const InstanceIdMap* map = GetInstanceIdMap();
    m_InitialObjectCount = UnusedAssetsLoadedObjectCount();
    m_Table.reserve(size_t(m_InitialObjectCount));
    // Since an index is pushed at most once, this capacity covers the deepest possible stack.
    m_MarkStack.reserve(size_t(m_InitialObjectCount));
    if (map == nullptr)
        return;

    // Scene game objects and transforms are neither deleted nor followed here: they never enter
    // the table. Their components are roots and mark them when they need to.
    for (InstanceIdMap::const_iterator it = map->begin(); it != map->end(); ++it)
    {
        Object* object = it->second;
        uint32_t classID = uint32_t(object->GetCachedClassID());
        // A cached class identifier of zero counts as not known, and the object is asked instead.
        if (classID == 0)
            classID = uint32_t(object->GetClassID());
        const bool persistent = object->IsPersistent();
        if (!persistent && (classID == kClassID_GameObject || classID == kClassID_Transform))
            continue;
        m_Table.push_back(Entry{object, classID | (persistent ? kPersistentBit : 0u)});
    }

    for (size_t i = 0; i < m_Table.size(); ++i)
    {
        Entry& entry = m_Table[i];
        const int classID = int(entry.bits & kClassIDMask);
        const bool persistent = (entry.bits & kPersistentBit) != 0;
        bool root = false;
        // A scene behaviour is a root only while it has a game object. One without must be reached
        // through a reference to survive; it does not fall through to the component test below.
        if (!persistent && classID == kClassID_TalvexBehaviour)
            root = static_cast<Component*>(entry.object)->GetGameObject() != nullptr;
        else if (!persistent && IsDerivedFrom(classID, kClassID_Component))
            root = true;
        // These two conditions apply to persistent objects as well, unlike the component tests
        // above.
        if (classID == kClassID_AssetBundle || (entry.object->GetHideFlags() & kUnusedAssetsKeepHideFlag) != 0)
            root = true;
        if (root)
        {
            // Roots are marked directly by index, because MarkInstanceID cannot find anything
            // until the maps are built.
            entry.bits |= kMarkedBit;
            PushUnlessLeaf(int(i));
        }
    }
}

// ---- CreateObjectMapping --------------------------------------------------------------------------

void GarbageCollectorState::CreateObjectMapping()
{
    int32_t largest = 0;
    size_t negatives = 0;
    size_t positives = 0;
    for (const Entry& entry : m_Table)
    {
        // Marked entries need no mapping: looking them up could only find that there is nothing
        // left to do.
        if ((entry.bits & kMarkedBit) != 0)
            continue;
        const int32_t instanceID = entry.object->GetInstanceID();
        if (instanceID < 0)
            ++negatives;
        else if (instanceID > 0)
        {
            ++positives;
            if (instanceID > largest)
                largest = instanceID;
        }
    }

    // The choice rests on the largest unmarked identifier: 63999 still gives a direct map, of
    // 64000 slots, while 64000 sends all identifiers to the hash map. With a largest of 500 and
    // three negatives, the direct map gets 501 slots and the hash map is reserved for three.
    const bool direct = largest < kDirectMapLimit;
    HashReserve(direct ? negatives : negatives + positives);
    if (direct && largest > 0)
        m_DirectMap.resize(size_t(largest) + 1, int32_t(-1));

    for (size_t i = 0; i < m_Table.size(); ++i)
    {
        const Entry& entry = m_Table[i];
        if ((entry.bits & kMarkedBit) != 0)
            continue;
        const int32_t instanceID = entry.object->GetInstanceID();
        // Slots not written here keep -1, which reads as a miss. Identifier zero enters neither
        // map.
        if (instanceID > 0 && direct)
            m_DirectMap[size_t(instanceID)] = int32_t(i);
        else if (instanceID != 0)
            HashInsert(instanceID, int32_t(i));
    }
}

// ---- MarkObjects ----------------------------------------------------------------------------------

void GarbageCollectorState::MarkObjects()
{
    // Managers are marked by identifier and so need the finished maps; empty slots are passed over
    // by MarkObject.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        MarkObject(GetManagerByIndex(slot));

    if (m_IncludeManagedReferences)
    {
        ScriptingManager* scripting = GetScriptingManagerPtr();
        ScriptingClassPtr engineObject = scripting != nullptr ? scripting->GetCommonClasses().engineObject : nullptr;
        if (engineObject != nullptr)
        {
            m_LivenessWalk = BeginScriptingLivenessWalk(engineObject, int(m_Table.size() * 2), &MarkUnusedAssetsFromManaged, this);
            // Static fields are walked first, so objects held only by script statics are on the
            // stack before it is drained.
            WalkScriptingLivenessFromStatics(m_LivenessWalk);
        }
    }

    // An explicit stack replaces recursion, so long reference chains do not deepen the call stack.
    // The index is popped before the visit, because the visit may push others.
    while (!m_MarkStack.empty())
    {
        const int index = m_MarkStack.back();
        m_MarkStack.pop_back();
        VisitObject(index);
    }

    if (m_LivenessWalk != nullptr)
    {
        EndScriptingLivenessWalk(m_LivenessWalk);
        m_LivenessWalk = nullptr;
    }

    // Marking must not change the set of loaded objects: one loaded meanwhile would have no table
    // entry, and its references would not have been followed. A differing registry count reveals
    // such a change.
    if (UnusedAssetsLoadedObjectCount() != m_InitialObjectCount)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
}

void GarbageCollectorState::VisitObject(int index)
{
    Object* object = m_Table[size_t(index)].object;
    switch (m_Table[size_t(index)].bits & kClassIDMask)
    {
    // Only persistent game objects and transforms get here, since scene ones never enter the
    // table.
    case kClassID_GameObject:
        for (const GameObject::ComponentPair& pair : static_cast<GameObject*>(object)->GetComponentList())
            MarkInstanceID(pair.component.GetInstanceID());
        break;
    case kClassID_Transform:
    {
        Transform* transform = static_cast<Transform*>(object);
        // Links are followed to the game object, down to the children and up to the parent, so
        // reaching one transform keeps its whole persistent hierarchy.
        MarkObject(transform->GetGameObject());
        for (const LazyObjectPtr<Transform>& child : transform->GetChildren())
            MarkInstanceID(child.GetInstanceID());
        MarkObject(transform->GetParent());
        break;
    }
    case kClassID_MeshRenderer:
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(object);
        // For a scene renderer this lookup simply misses, as its game object has no entry.
        MarkObject(renderer->GetGameObject());
        for (int i = 0; i < renderer->GetMaterialCount(); ++i)
            MarkInstanceID(renderer->GetMaterial(i).GetInstanceID());
        MarkInstanceID(renderer->GetLightProbeAnchor().GetInstanceID());
        break;
    }
    case kClassID_MeshFilter:
    {
        MeshFilter* filter = static_cast<MeshFilter*>(object);
        MarkObject(filter->GetGameObject());
        MarkInstanceID(filter->GetSharedMesh().GetInstanceID());
        break;
    }
    // The colliders' fast paths (game object, physic material, mesh) come with their classes;
    // until then they go through the transfer like every other class.
    case kClassID_TalvexBehaviour:
        if (m_IncludeManagedReferences)
            VisitTalvexBehaviour(object);
        else
            VisitGeneric(object);
        break;
    default:
        VisitGeneric(object);
        break;
    }
}

void GarbageCollectorState::VisitTalvexBehaviour(Object* object)
{
    TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(object);
    if (behaviour == nullptr)
    {
        VisitGeneric(object);
        return;
    }
    MarkObject(behaviour->GetGameObject());
    MarkInstanceID(behaviour->GetScriptInstanceID());
    if (m_LivenessWalk == nullptr)
        return;
    if (ScriptingObjectPtr instance = behaviour->GetInstance())
        WalkScriptingLivenessFromRoot(instance, m_LivenessWalk);
    // A running coroutine's enumerator may hold references that the behaviour's instance does not,
    // so each one is walked as a root of its own.
    for (Coroutine* coroutine = behaviour->GetFirstCoroutine(); coroutine != nullptr; coroutine = coroutine->next)
    {
        if (coroutine->enumerator != nullptr)
            WalkScriptingLivenessFromRoot(coroutine->enumerator, m_LivenessWalk);
    }
}

void GarbageCollectorState::VisitGeneric(Object* object)
{
    object->RemapObjectReferences(m_Transfer);
}

// ---- DeleteObjects --------------------------------------------------------------------------------

int GarbageCollectorState::DeleteObjects()
{
    DynamicArray<int32_t> unused(kMemGarbageCollector);
    DynamicArray<int32_t> behaviours(kMemGarbageCollector);
    for (const Entry& entry : m_Table)
    {
        if ((entry.bits & kMarkedBit) != 0)
            continue;
        unused.push_back(entry.object->GetInstanceID());
        if ((entry.bits & kClassIDMask) == kClassID_TalvexBehaviour)
            behaviours.push_back(entry.object->GetInstanceID());
    }
    // The table's pointers may dangle from here on: unload callbacks run script code.
    m_Table.clear_dealloc();

    // All disable callbacks run before the registry is locked and before this sweep deletes
    // anything. Objects are looked up afresh here and below, because an earlier callback may have
    // removed them.
    for (int32_t instanceID : behaviours)
    {
        if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(FindObjectById(instanceID)))
            behaviour->CallOnDisableBeforeUnload();
    }

    // Unloading, not destroying: no script hears of it, and a file object keeps its identity so
    // that a later reference reads it again.
    LockObjectRegistry();
    for (int32_t instanceID : unused)
    {
        if (Object* object = FindObjectById(instanceID))
            DeleteObjectInternal(object);
    }
    UnlockObjectRegistry();

    // This is the net change in the registry, not the length of the list: 1000 objects at the
    // start and 940 now give 60, including any that callbacks removed.
    return m_InitialObjectCount - UnusedAssetsLoadedObjectCount();
}

// ---- The whole collection -------------------------------------------------------------------------

void UnloadUnusedAssets(bool includeManagedReferences)
{
    const uint64_t start = UnusedAssetsNowNanoseconds();
    GarbageCollectorState state(includeManagedReferences);

    const uint64_t findStart = UnusedAssetsNowNanoseconds();
    state.FindLiveObjects();
    const uint64_t mappingStart = UnusedAssetsNowNanoseconds();
    state.CreateObjectMapping();
    const uint64_t markStart = UnusedAssetsNowNanoseconds();
    state.MarkObjects();
    const uint64_t deleteStart = UnusedAssetsNowNanoseconds();
    const int unloaded = state.DeleteObjects();
    const uint64_t deleteEnd = UnusedAssetsNowNanoseconds();

    // This has to follow the deletion, since only then have the files lost their unused objects.
    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->UnloadUnusedSerializedFiles();
    // The total also covers setting up the state and releasing files, so it can exceed the sum of
    // the four phases.
    const uint64_t end = UnusedAssetsNowNanoseconds();

    PrintToConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", unloaded,
                   UnusedAssetsLoadedObjectCount());
    PrintToConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   UnusedAssetsMilliseconds(start, end), UnusedAssetsMilliseconds(findStart, mappingStart),
                   UnusedAssetsMilliseconds(mappingStart, markStart), UnusedAssetsMilliseconds(markStart, deleteStart),
                   UnusedAssetsMilliseconds(deleteStart, deleteEnd));
}

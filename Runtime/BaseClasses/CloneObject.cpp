#include "Runtime/BaseClasses/CloneObject.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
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
#include "Runtime/Transform/Interface/TransformHierarchy.h"

namespace
{
const size_t kInitialRemapTableSize = 64;

ScheduleDelayedCallFunction s_ScheduleDelayedCall = nullptr;
} // namespace

// ---- TempRemapTable ----------------------------------------------------------------------------

TempRemapTable::TempRemapTable()
    : m_Pairs(kMemTempAlloc)
    , m_DenseSlots(kMemTempAlloc)
{
}

void TempRemapTable::Reserve(size_t count)
{
    m_Pairs.reserve(count);
}

const TempRemapTable::Pair* TempRemapTable::LowerBound(int sourceID) const
{
    // Bisection without a branch per step: every reference of every copied object is looked
    // up, and the comparisons' outcomes cannot be predicted.
    const Pair* first = m_Pairs.begin();
    size_t count = m_Pairs.size();
    if (count == 0)
        return first;
    while (count > 1)
    {
        const size_t half = count / 2;
        // A mask, not a conditional: the compiler turned the conditional back into a branch.
        const size_t below = size_t(first[half - 1].sourceID < sourceID);
        first += half & (size_t(0) - below);
        count -= half;
    }
    return first->sourceID < sourceID ? first + 1 : first;
}

void TempRemapTable::Insert(int sourceID, int copyID)
{
    const Pair* found = LowerBound(sourceID);
    if (found != m_Pairs.end() && found->sourceID == sourceID)
        return;
    const Pair pair = {sourceID, copyID, nullptr, nullptr};
    m_Pairs.insert(m_Pairs.begin() + (found - m_Pairs.begin()), pair);
    m_DenseSlots.clear();
}

bool TempRemapTable::Find(int sourceID, int& copyID) const
{
    if (!m_DenseSlots.empty())
    {
        // Every reference of every copied object is looked up: one load, not a bisection.
        const uint64_t offset = uint64_t(int64_t(sourceID) - int64_t(m_DenseLowest));
        const uint64_t slot = offset >> m_DenseShift;
        if ((offset & ((uint64_t(1) << m_DenseShift) - 1)) != 0 || slot >= m_DenseSlots.size())
            return false;
        const uint32_t index = m_DenseSlots[size_t(slot)];
        if (index == UINT32_MAX)
            return false;
        copyID = m_Pairs[index].copyID;
        return true;
    }
    const Pair* found = LowerBound(sourceID);
    if (found == m_Pairs.end() || found->sourceID != sourceID)
        return false;
    copyID = found->copyID;
    return true;
}

void TempRemapTable::Append(Object& source, Object& copy)
{
    // The count only grows: unchanged since the first pair means unchanged since every pair.
    if (!m_HasPointers)
    {
        m_HasPointers = true;
        m_PointerRemovalCount = GetObjectRegistryRemovalCount();
    }
    const Pair pair = {source.GetInstanceID(), copy.GetInstanceID(), &source, &copy};
    m_Pairs.push_back(pair);
    m_DenseSlots.clear();
}

bool TempRemapTable::PointersHeldAt(uint32_t removalCount) const
{
    return m_HasPointers && removalCount == m_PointerRemovalCount;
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
    {
        IndexDenseSources();
        return;
    }
    if (SortDenseSources())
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
    IndexDenseSources();
}

// The lowest and highest source identifier and the union of their bits; count > 0. Kept
// scalar: vectorised, the identifiers (24 bytes apart) were gathered through the stack and
// every group stalled reading them back.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
static void SourceIdRange(const TempRemapTable::Pair* pairs, size_t count, int32_t& lowest, int32_t& highest, uint32_t& bits)
{
    lowest = pairs[0].sourceID;
    highest = lowest;
    bits = 0;
    for (size_t i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, pairs[i].sourceID);
        highest = std::max(highest, pairs[i].sourceID);
        bits |= uint32_t(pairs[i].sourceID);
    }
}

// Whether the sources lie close enough for one slot per identifier: the lowest, the shift
// (object identifiers are even: one slot per two of them, so the slots are mostly full) and
// the number of slots.
static bool DenseSourceSpan(const TempRemapTable::Pair* pairs, size_t count, int32_t& lowest, int& shift, uint64_t& span)
{
    int32_t highest = 0;
    uint32_t oddBits = 0;
    SourceIdRange(pairs, count, lowest, highest, oddBits);
    shift = (oddBits & 1) == 0 ? 1 : 0;
    span = (uint64_t(int64_t(highest) - int64_t(lowest)) >> shift) + 1;
    return span <= 4 * uint64_t(count) + 64;
}

bool TempRemapTable::SortDenseSources()
{
    // The sources of one copy were mostly made together, so their identifiers lie close:
    // each pair then goes straight to its source's slot in the range, which sorts and drops
    // repeated sources (the first added takes the slot) in a few steps per pair. A sparse
    // table is left to the comparison sort.
    const size_t count = m_Pairs.size();
    int32_t lowest = 0;
    int shift = 0;
    uint64_t span = 0;
    if (!DenseSourceSpan(m_Pairs.data(), count, lowest, shift, span))
        return false;

    DynamicArray<uint32_t> slots(kMemTempAlloc);
    slots.resize(size_t(span), UINT32_MAX);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t& slot = slots[size_t(uint64_t(int64_t(m_Pairs[i].sourceID) - lowest) >> shift)];
        if (slot == UINT32_MAX)
            slot = uint32_t(i);
    }
    // Every slot is copied and only the filled ones kept (no branch per slot); the one spare
    // entry takes the copy of an empty slot after the last kept pair.
    DynamicArray<Pair> sorted(kMemTempAlloc);
    sorted.resize(count + 1);
    // Each slot then takes its pair's sorted index: the slots become Find's index.
    size_t kept = 0;
    for (uint32_t& index : slots)
    {
        const bool filled = index != UINT32_MAX;
        sorted[kept] = m_Pairs[filled ? index : 0];
        index = filled ? uint32_t(kept) : UINT32_MAX;
        kept += filled ? 1 : 0;
    }
    // Copied back rather than swapped: the temporary blocks are then freed in the reverse
    // order of their allocation.
    m_Pairs.resize(kept);
    memcpy(m_Pairs.data(), sorted.data(), kept * sizeof(Pair));
    // Moved, not copied: the block older than `sorted` stays, so the blocks still go in the
    // reverse order of their allocation.
    m_DenseSlots = std::move(slots);
    m_DenseLowest = lowest;
    m_DenseShift = shift;
    return true;
}

void TempRemapTable::IndexDenseSources()
{
    m_DenseSlots.clear();
    const size_t count = m_Pairs.size();
    if (count == 0)
        return;
    int32_t lowest = 0;
    int shift = 0;
    uint64_t span = 0;
    if (!DenseSourceSpan(m_Pairs.data(), count, lowest, shift, span))
        return;
    m_DenseSlots.resize(size_t(span), UINT32_MAX);
    for (size_t i = 0; i < count; ++i)
        m_DenseSlots[size_t(uint64_t(int64_t(m_Pairs[i].sourceID) - lowest) >> shift)] = uint32_t(i);
    m_DenseLowest = lowest;
    m_DenseShift = shift;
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

Component* CloneGameObjectShells(GameObject& gameObject, Component* transform, TempRemapTable& table)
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
    Component* transformCopy = copy->GetTransformComponent();
    if (transformCopy == nullptr)
        return nullptr;

    ITransformHierarchy& hierarchy = GetTransformHierarchy();
    const int childCount = hierarchy.GetChildCount(*transform);
    if (childCount == 0)
        return transformCopy;
    hierarchy.ReserveChildren(*transformCopy, childCount);
    for (int i = 0; i < childCount; ++i)
    {
        Component* child = hierarchy.GetChild(*transform, i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject == nullptr)
            continue;
        Component* childCopy = CloneGameObjectShells(*childObject, child, table);
        if (childCopy == nullptr)
            continue;
        hierarchy.AppendClonedChild(*transformCopy, *childCopy);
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
        CloneGameObjectShells(*gameObject, gameObject->GetTransformComponent(), table);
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

namespace
{
// Copies objects' data through one stream of blocks. One write and one read transfer serve
// every object of a copy: setting up a pair per object cost as much as copying a small
// component. Everything a transfer carries from one object to the next (flags, user data,
// the cursors' ranges and error state) is set again before each object.
//
// The objects go in batches: a batch's sources are written one after another into the stream,
// then each copy reads its own range and its references are redirected, so the stream is made
// and completed once a batch, not once an object. A script component runs script code when its
// fields are written and read, so it goes alone, in its place in the order, as before.
class CloneDataCopier
{
public:
    CloneDataCopier()
        : m_Blocks(kMemTempAlloc)
        , m_ReadBlocks(nullptr, 0, BlockMemoryCacheWriter::kBlockSize)
        , m_Write(kTransferLiveObjectCopy, kBuildTargetCurrentPlatform)
        , m_Read(kTransferLiveObjectCopy)
    {
    }

    static bool CopiesAlone(const Object& source) { return IsDerivedFrom(source.GetClassID(), kClassID_TalvexBehaviour); }
    bool Full() { return m_Count == kBatchObjects || (m_Count > 0 && m_Write.GetCachedWriter().GetPosition() >= kBatchBytes); }

    // Writes source into the batch's stream; its copy reads it in ReadBatch.
    void Write(Object& source, Object& copy)
    {
        CachedWriter& writer = m_Write.GetCachedWriter();
        if (m_Count == 0)
            writer.InitWrite(m_Blocks);
        // Each object starts on a multiple of 4, as when it had the stream to itself: its
        // alignment padding stays the same.
        writer.Align();
        m_Write.SetFlags(kTransferLiveObjectCopy);
        m_Write.SetUserData(nullptr);
        const size_t start = writer.GetPosition();
        source.WriteObject(m_Write);
        m_Entries[m_Count++] = Entry{&copy, start, writer.GetPosition() - start};
    }

    // Reads every copy of the batch from its range, calling done(copy) after each; empties it.
    template<class Done>
    void ReadBatch(Done done)
    {
        if (m_Count == 0)
            return;
        m_Write.GetCachedWriter().CompleteWriting();
        // Made again in place: assigning a temporary copied it back through a store-forwarding
        // stall.
        m_ReadBlocks.~MemoryCacherReadBlocks();
        new (&m_ReadBlocks) MemoryCacherReadBlocks(m_Blocks.GetBlocks(), m_Blocks.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
        CachedReader& reader = m_Read.GetCachedReader();
        for (size_t i = 0; i < m_Count; ++i)
        {
            const Entry& entry = m_Entries[i];
            m_Read.SetFlags(kTransferLiveObjectCopy);
            m_Read.SetUserData(nullptr);
            reader.InitRead(m_ReadBlocks, entry.start, entry.length);
            reader.InitResourceImages(nullptr);
            entry.copy->ReadObject(m_Read);
            reader.End();
            done(*entry.copy);
        }
        m_Count = 0;
    }

private:
    // A batch's bounds: its entries stay on the stack, its stream in a few blocks.
    static const size_t kBatchObjects = 64;
    static const size_t kBatchBytes = 16 * 1024;
    struct Entry
    {
        Object* copy;
        size_t start;
        size_t length;
    };

    // Declared first: a transfer left holding a block releases it before the blocks go.
    BlockMemoryCacheWriter m_Blocks;
    MemoryCacherReadBlocks m_ReadBlocks;
    BinaryWriteTransfer m_Write;
    BinaryReadTransfer m_Read;
    Entry m_Entries[kBatchObjects];
    size_t m_Count = 0;
};
} // namespace

Object* CloneObjectHierarchy(Object& source, TempRemapTable& table)
{
    CollectAndCreateCloneShells(source, table);

    CloneDataCopier copier;
    RemapFunctorTempRemapTable functor(table);
    RemapReferencesTransfer remap(kTransferLiveObjectCopy, true);
    remap.SetGenerateIDFunctor(&functor);
    // References arrive as the sources' instance IDs; the remap moves those that point into
    // the copied set over to the copies.
    auto redirect = [&remap](Object& copy) { copy.RemapObjectReferences(remap); };

    for (const TempRemapTable::Pair& pair : table)
    {
        // Nothing but field lists has run since the shells were made: the pointers still hold.
        Object* sourceObject = pair.source != nullptr ? pair.source : PPtrBase::Resolve(pair.sourceID);
        Object* copy = pair.copy != nullptr ? pair.copy : PPtrBase::Resolve(pair.copyID);
        if (sourceObject == nullptr || copy == nullptr)
            continue;
        const bool alone = CloneDataCopier::CopiesAlone(*sourceObject);
        if (alone || copier.Full())
            copier.ReadBatch(redirect);
        copier.Write(*sourceObject, *copy);
        if (alone)
            copier.ReadBatch(redirect);
    }
    copier.ReadBatch(redirect);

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
    // A pair's copy pointer stands for the lookup while nothing has left the registry since
    // the pairs were made; anything removed on the way (even by SetHideFlags) ends that.
    const uint32_t removals = GetObjectRegistryRemovalCount();
    const bool pointersHeld = table.PointersHeldAt(removals);
    for (const TempRemapTable::Pair& pair : table)
    {
        const bool usePointer = pointersHeld && pair.copy != nullptr && GetObjectRegistryRemovalCount() == removals;
        Object* copy = usePointer ? pair.copy : PPtrBase::Resolve(pair.copyID);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    // Every queued copy was found registered (by pointer or lookup) at this removal count.
    queue.SetObjectsRegisteredAt(removals);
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
static Component* TransformToPlace(Object& copy)
{
    GameObject* gameObject = GameObjectToCopy(copy);
    return gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
}

Object* CloneAndPlaceObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table)
{
    Object* copy = CloneObjectHierarchy(source, table);
    if (copy == nullptr)
        return nullptr;
    Component* transform = TransformToPlace(*copy);
    AppendCloneToName(*copy);
    if (transform != nullptr)
        GetTransformHierarchy().PlaceClonedRoot(*transform, position, rotation);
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

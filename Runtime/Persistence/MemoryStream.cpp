#include "Runtime/Persistence/MemoryStream.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    // Bytes past the end read as zeros, as from any stream.
    ReadFileCache(*this, destination, position, size);
}

void MemoryCacheReader::LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end)
{
    const size_t start = size_t(blockIndex) * kBlockSize;
    if (blockIndex < 0 || start >= m_Array.size())
    {
        // Past the end: an empty block rather than a null one, so cursor arithmetic stays defined.
        static const uint8_t kNoBytes[8] = {};
        *begin = kNoBytes;
        *end = kNoBytes;
        return;
    }
    const size_t left = m_Array.size() - start;
    *begin = m_Array.data() + start;
    *end = *begin + (left < size_t(kBlockSize) ? left : size_t(kBlockSize));
}

void WriteObjectToArray(Object& object, DynamicArray<uint8_t>& array, uint32_t transferFlags)
{
    array.clear_dealloc();
    MemoryCacheWriter cacher(array);
    BinaryWriteTransfer transfer(transferFlags, kBuildTargetCurrentPlatform);
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.InitWrite(cacher);
    object.WriteObject(transfer);
    const size_t written = writer.GetPosition();
    const bool completed = writer.CompleteWriting();
    if (!completed || written != array.size())
        ReportMessage("Error while writing serialized data.", 0, "", __LINE__, kLogModeError, object.GetInstanceID());
}

void ReadObjectFromArray(Object& object, const DynamicArray<uint8_t>& array, uint32_t transferFlags)
{
    MemoryCacheReader cacher(array);
    BinaryReadTransfer transfer(transferFlags);
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(cacher, 0, array.size());
    reader.InitResourceImages(nullptr);
    object.ReadObject(transfer);
    // The reader stops at the end of the array and gives zeros from there on, so a read that
    // ran past the end shows as the reader's out-of-bounds state rather than as its position.
    const bool outOfBounds = reader.IsOutOfBounds();
    if (reader.End() > array.size() || outOfBounds)
        ReportMessage("Error while reading serialized data.", 0, "", __LINE__, kLogModeError, object.GetInstanceID());
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t transferFlags)
{
    tree.Reset();
    const ClassRecord* record = ClassRecordForId(object.GetClassID());
    TypeTreeBuilder builder(tree, transferFlags, &object, record != nullptr ? record->instanceSize : 0);
    object.BuildObjectTypeTree(builder);
}

void CopySerializedData(Object& source, Object& destination)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    if (source.GetCachedClassID() != destination.GetCachedClassID())
    {
        ErrorStringObject("Source and Destination Types do not match", destination.GetInstanceID());
        return;
    }
    if (source.HasScriptDefinedLayout())
    {
        TypeTree sourceTree;
        TypeTree destinationTree;
        GenerateTypeTree(source, sourceTree, kTransferLiveObjectCopy);
        GenerateTypeTree(destination, destinationTree, kTransferLiveObjectCopy);
        if (!TypeTree::Equals(sourceTree, destinationTree))
        {
            ErrorStringObject("Source and Destination Types do not match", destination.GetInstanceID());
            return;
        }
    }
    WriteObjectToArray(source, bytes, kTransferLiveObjectCopy);
    ReadObjectFromArray(destination, bytes, kTransferLiveObjectCopy);
    destination.AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

void CollectReferencedInstanceIDs(Object& object, InstanceIDSet& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(object.GetInstanceID(), kCollectReferenceMask);
}

int IDCollectorFunctor::GenerateInstanceID(int instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kCollectReferenceMask) == 0)
        return instanceID;
    if (PPtrBase::Resolve(instanceID) == nullptr || !m_Collected.insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(instanceID);

    // A call made while the references of another object are visited only queues the
    // object; the outermost call visits everything queued.
    if (m_Visiting)
        return instanceID;
    m_Visiting = true;
    while (!m_Pending.empty())
    {
        const int next = m_Pending.back();
        m_Pending.pop_back();
        // Looked up again: awakening an object loaded on the way may have destroyed this one.
        Object* visited = PPtrBase::Resolve(next);
        if (visited == nullptr)
            continue;
        RemapReferencesTransfer transfer(kNoTransferFlags, false);
        transfer.SetGenerateIDFunctor(this);
        visited->RemapObjectReferences(transfer);
    }
    m_Visiting = false;
    return instanceID;
}

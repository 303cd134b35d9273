/*
 * Carries a script object's fields through an in-memory byte buffer in either direction. Both
 * functions take the class from the object itself, so bytes written from one object suit another
 * of the same class.
 */
#include "tests/support/ScriptFieldTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"

std::vector<uint8_t> WriteScriptFieldsOf(TalvexObject* object)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFieldsWrite(transfer, object, GetScriptingObjectClass(object), nullptr);
    // The writer is cached, so it is completed before the bytes are copied out.
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadScriptFieldsInto(TalvexObject* object, const std::vector<uint8_t>& bytes)
{
    // The cacher takes an array of non-const blocks; the copy serves as its only block.
    std::vector<uint8_t> copy = bytes;
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, copy.size(), copy.size());
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, copy.size());
    TransferScriptFieldsRead(transfer, object, GetScriptingObjectClass(object), nullptr);
    return transfer.GetCachedReader().End() == copy.size();
}

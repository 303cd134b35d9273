// The script field serializer's routine set for the BinaryReadTransfer backend.
#include "Runtime/Talvex/Serialization/ScriptSerializationBackend.h"
#include "Runtime/Serialize/CacheReaderBase.h"

KYREL_INSTANTIATE_SCRIPT_SERIALIZATION(BinaryReadTransfer, BuildScriptFieldCommandsRead)

void ScriptSerializationDetail::ReadScriptBlockFieldsInsideStream(CachedReader& reader, uint8_t* address, const ScriptFieldInfo& info)
{
    CacheReaderBase* source = reader.GetCacheReader();
    if (source == nullptr)
        return;
    const size_t start = reader.GetPosition();
    const size_t length = source->GetFileLength();
    size_t inside = reader.GetBytesLeft();
    if (start >= length)
        inside = 0;
    else if (length - start < inside)
        inside = length - start;
    // The end of the last field that ends inside the stream; fields are whole 4-byte words.
    size_t kept = 0;
    for (uint32_t word = 1; size_t(word) * 4 <= info.blockBytes && size_t(word) * 4 <= inside; ++word)
    {
        const bool fieldEnds = size_t(word) * 4 == info.blockBytes || (word < 64 && ((info.blockFieldStarts >> word) & 1u) != 0);
        if (fieldEnds)
            kept = size_t(word) * 4;
    }
    if (kept != 0)
        ReadFileCache(*source, address, start, kept);
}

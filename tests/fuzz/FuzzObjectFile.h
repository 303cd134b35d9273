#pragma once
// Fuzzed bytes as a serialized file in memory, handed over as the persistent manager hands a
// stream: consecutive memory blocks.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/SerializedFile.h"

// The bytes split into the stream's memory blocks (at least one, for empty input).
struct FuzzedFileBlocks
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;

    FuzzedFileBlocks(const uint8_t* data, size_t size) : bytes(data, data + size)
    {
        for (size_t start = 0; start < size; start += kSerializedFileMemoryBlockSize)
            blocks.push_back(bytes.data() + start);
        if (blocks.empty())
            blocks.push_back(bytes.data());
    }
};

// Opens the bytes as a serialized file and loads each object its table lists as `classID`,
// hands it to `exercise` as T and deletes it.
template<class T, class Exercise>
void ExerciseFuzzedObjectsOfClass(const uint8_t* data, size_t size, int classID, Exercise&& exercise)
{
    FuzzedFileBlocks stream(data, size);
    ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
    if (file->InitializeReadFromMemory(stream.blocks.data(), stream.bytes.size(), 0, 0))
    {
        std::vector<int32_t> pathIDs;
        for (const ObjectFileEntry& entry : file->GetEntries())
            if (entry.classID == classID)
                pathIDs.push_back(entry.pathID);
        int instanceID = 2;
        for (int32_t pathID : pathIDs)
        {
            Object* object = nullptr;
            file->LoadObject(pathID, instanceID += 2, kCreateObjectDefault, true, object);
            if (object == nullptr)
                continue;
            if (object->GetClassID() == classID)
                exercise(*static_cast<T*>(object));
            DeleteObject(object);
        }
    }
    KYREL_DELETE(file, kMemSerialization);
}

#pragma once
// One object written into a serialized file held in memory, and a timed read of it back: the
// file-reading benchmarks of meshes and clips share it.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tools/lib/SerializedFileWriter.h"

struct ObjectFileInMemory
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
    uint32_t objectBytes = 0; // the object's own data within the file
};

// Writes the object under path ID 1 and splits the file into the stream's memory blocks.
inline void WriteObjectFileInMemory(Object& object, ObjectFileInMemory& out)
{
    SerializedFileWriter writer;
    out.objectBytes = uint32_t(writer.AddObject(1, object).bytes.size());
    out.bytes = writer.WriteToMemory();
    out.blocks.clear();
    for (size_t start = 0; start < out.bytes.size(); start += kSerializedFileMemoryBlockSize)
        out.blocks.push_back(out.bytes.data() + start);
}

// Reads the file's object and answers the seconds the read took; when `check` (Object*) finds it
// not as expected the benchmark stops with loadError. The object is deleted afterwards.
template<class Check>
double TimeObjectFileRead(ObjectFileInMemory& file, benchmark::State& state, const char* openError, const char* loadError, Check&& check)
{
    ObjectFile* objects = KYREL_NEW(ObjectFile, kMemSerialization)();
    if (!objects->InitializeReadFromMemory(file.blocks.data(), file.bytes.size(), 0, 0))
    {
        state.SkipWithError(openError);
        KYREL_DELETE(objects, kMemSerialization);
        return 0;
    }
    Object* object = nullptr;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    objects->LoadObject(1, 2, kCreateObjectDefault, true, object);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!check(object))
        state.SkipWithError(loadError);
    if (object != nullptr)
        DeleteObject(object);
    KYREL_DELETE(objects, kMemSerialization);
    return elapsed;
}

#pragma once
// Where a recorded command stream holds a value that may change between plays: the property
// it comes from, a source that stays valid (or null: look the name up in the global sheet at
// each play) and the value's byte offset in the recording. Code that writes values into a
// recording notes them in a DisplayListPatchRecorder.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

namespace Tintforge { class TexEnv; }

struct DisplayListPatch
{
    int32_t nameID;
    const void* source;
    uint64_t offset;
};

enum DisplayListPatchKind
{
    kPatchFloat = 0,  // 4 bytes
    kPatchVector = 1, // 16 bytes
    kPatchMatrix = 2, // 64 bytes
    kPatchBuffer = 3, // 8 bytes
    kPatchKindCount = 4,
};

// A texture binding in the recording whose texture or matrix comes from outside the material.
struct TexEnvPatch
{
    enum
    {
        kRefreshBinding = 1,
        kRefreshMatrix = 2,
    };
    int32_t textureName;
    int32_t matrixName; // -1 for none
    Tintforge::TexEnv* texEnv;
    uint64_t unit;
    uint64_t offset; // of the binding record in the recording
    uint32_t flags;
};

struct DisplayListPatchRecorder
{
    DynamicArray<DisplayListPatch> patches[kPatchKindCount];
    DynamicArray<TexEnvPatch> texEnvPatches;
    // A value that cannot be patched was recorded: the recording must not be kept.
    bool uncacheable = false;

    void Add(DisplayListPatchKind kind, int nameID, const void* source, const void* destination, const void* streamStart)
    {
        uint64_t offset = uint64_t(static_cast<const uint8_t*>(destination) - static_cast<const uint8_t*>(streamStart));
        patches[kind].push_back(DisplayListPatch{nameID, source, offset});
    }
    void Clear()
    {
        for (DynamicArray<DisplayListPatch>& list : patches)
            list.resize_uninitialized(0);
        texEnvPatches.resize_uninitialized(0);
        uncacheable = false;
    }
};

#pragma once
// A piece of command stream recorded once and played many times. Values that may change
// between plays are patches: each play writes their current values into the recorded bytes
// first (on the worker, from values sent with the play; or in place when there is no worker).
#include <cstdint>
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Shaders/Material.h"

class StreamRingBuffer;
class GfxDeviceWorker;
class GfxDeviceClient;

struct DisplayListData
{
    DynamicArray<uint8_t> bytes;
    DynamicArray<DisplayListPatch> patches[kPatchKindCount];
    DynamicArray<TexEnvPatch> texEnvPatches;

    bool HasPatches() const;
    // Appends the length bytes at offset to destination's bytes, with the patches inside them;
    // the start of the copy there is returned.
    uint32_t CopyRange(uint64_t offset, uint32_t length, DisplayListData& destination) const;
    // Client side: the current value of every patch, in the order the worker reads them.
    void WritePatchValues(StreamRingBuffer& stream) const;
    // Worker side: the values into the recorded bytes.
    void ReadPatchValues(StreamRingBuffer& stream);
    void ApplyPatchesInPlace();
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    // Reference count 1; the bytes and patches are copied.
    ThreadedDisplayList(const void* bytes, uint32_t size, const DynamicArray<DisplayListPatch> (&patches)[kPatchKindCount]);
    ThreadedDisplayList(const void* bytes, uint32_t size, const DisplayListPatchRecorder& recorder);

    DisplayListData& GetData() { return m_Recorded; }
    const DisplayListData& GetData() const { return m_Recorded; }

    // Queues a play on stream (the worker adds nothing: the reference taken here is dropped
    // by the list's closing EndDisplayList), or plays it at once through a worker without
    // thread when stream is null.
    void Call(StreamRingBuffer* stream, GfxDeviceWorker* directWorker);
    // A list this one's recording calls: the reference its recorded call took is held for as
    // long as this list exists (each play takes its own).
    void AdoptCalledList(ThreadedDisplayList* list) { m_CalledLists.push_back(list); }

    // What the recording leaves the client with: its last fog command (-1 none, -2 fog
    // disabled, else the offset of its fog record in the recording) and its shaders.
    void SetRecordedClientState(int32_t fogOffset, bool shadersSet, const bool activeShaders[6]);
    int32_t GetFogState() const { return m_FogState; }
    // A play from the client: queued on its stream while it writes commands, else at once;
    // then the client's caches are brought in line with what the list left.
    void Play(GfxDeviceClient& client);
    void UpdateClientState(GfxDeviceClient& client);

private:
    ~ThreadedDisplayList() override;

    DisplayListData m_Recorded;
    DisplayListData m_FogSnapshot;
    int32_t m_FogState = -1;
    bool m_ShadersSet = false;
    bool m_ActiveShaders[6] = {};
    DynamicArray<ThreadedDisplayList*> m_CalledLists;
};
